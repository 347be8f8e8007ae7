#pragma once

// The routing of one source, as the player and the settings window use it: the role routing
// gives each source channel, the matrix rows in display order, and the routing namespace the
// matrix is stored under. Immutable; share it between threads as a shared_ptr<const>.

#include <memory>
#include <string>
#include <vector>

class MVMultichannelMatrixContext {
public:
    MVMultichannelMatrixContext(std::vector<std::string> effectiveSourceRoleKeys,
        std::vector<std::string> matrixRowRoleKeys, std::string layoutIdentifier)
        : m_effectiveSourceRoleKeys(std::move(effectiveSourceRoleKeys))
        , m_matrixRowRoleKeys(std::move(matrixRowRoleKeys))
        , m_layoutIdentifier(std::move(layoutIdentifier))
    {
    }

    // The role of each source channel, in source channel order.
    const std::vector<std::string>& effectiveSourceRoleKeys() const { return m_effectiveSourceRoleKeys; }
    // The rows of the matrix, in display order.
    const std::vector<std::string>& matrixRowRoleKeys() const { return m_matrixRowRoleKeys; }
    // The routing namespace identifier the matrix belongs to.
    const std::string& layoutIdentifier() const { return m_layoutIdentifier; }

private:
    std::vector<std::string> m_effectiveSourceRoleKeys;
    std::vector<std::string> m_matrixRowRoleKeys;
    std::string m_layoutIdentifier;
};

using MVMultichannelMatrixContextPtr = std::shared_ptr<const MVMultichannelMatrixContext>;

#pragma once

// A URL value, as much of it as the program needs: file URLs made from paths (marked as
// folder or not) and other URLs parsed from text ("https://host/a%20b", "mailto:x"), with
// operations on their paths (last component, extension, appending, standard form).
// A plain immutable value: copy it freely and share it between threads. "No URL" is
// std::optional<MVURL>.

#include <optional>
#include <string>
#include <vector>

class MVURL {
public:
    // A file URL for a path. A relative path is made absolute against the current working
    // folder; a path ending in "/" is always a folder URL. The path is kept as given
    // otherwise (no standardisation).
    static MVURL fileURLWithPath(const std::string& path, bool isDirectory = false);

    // Parses URL text "scheme:..."; "file:" URLs become file URLs with their decoded path.
    // Text without a scheme, or with bytes a URL cannot hold (blanks, control characters),
    // gives none.
    static std::optional<MVURL> URLWithString(const std::string& text);

    bool isFileURL() const { return m_scheme == "file"; }
    const std::string& scheme() const { return m_scheme; }

    // The decoded path without a trailing "/" (except for the root "/"); "" when the URL has
    // none. `hasPath` is false only for URLs without a path part ("mailto:x").
    const std::string& path() const { return m_path; }
    bool hasPath() const { return m_hasPath; }
    bool hasDirectoryPath() const { return m_isDirectory; }

    // The URL as text: "file://" and the percent-encoded path for file URLs (with a trailing
    // "/" for folders), the original text for others.
    std::string absoluteString() const;

    // Path operations on the text alone (no file system access): the last component of "/" is "/".
    std::string lastPathComponent() const;
    std::string pathExtension() const;
    MVURL URLByAppendingPathComponent(const std::string& component, bool isDirectory) const;
    MVURL URLByDeletingLastPathComponent() const;
    // "." and ".." components and doubled separators removed (file URLs only; others unchanged).
    MVURL URLByStandardizingPath() const;

    // Equal as URLs: the same text.
    bool operator==(const MVURL& other) const { return absoluteString() == other.absoluteString(); }

private:
    MVURL() = default;

    std::string m_scheme;
    std::string m_path;
    bool m_hasPath = false;
    bool m_isDirectory = false;
    std::string m_text; // original text of a non-file URL
};

// A path in standard form: doubled separators, "." components and ".."
// components with a parent before them removed; ".." above the root of an absolute path
// dropped; no trailing "/" except for "/" itself. Symbolic links are not resolved.
std::string MVStandardizedPath(const std::string& path);

// The components of a path: "/" first for an absolute path,
// then every non-empty component ("/a//b/" gives "/", "a", "b").
std::vector<std::string> MVPathComponents(const std::string& path);

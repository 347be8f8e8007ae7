#pragma once

// A plain container that accepts local files dragged onto it and hands the accepted ones to
// its owner. It decides nothing about file kinds: the owner sets a per-file validator (none:
// every local file and folder is accepted) and a drop handler, which gets every accepted file
// of a drop in one call, in the drag's order. A drag without an accepted file shows no drop
// operation; without a handler the drop is refused. GUI thread only.

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/MVURL.h"

class QMimeData;

class MVDropHostingView : public QWidget {
    Q_OBJECT

public:
    using FileDropHandler = std::function<void(const std::vector<MVURL>&)>;
    using FileURLValidator = std::function<bool(const MVURL&)>;

    explicit MVDropHostingView(QWidget* parent = nullptr);

    const FileDropHandler& fileDropHandler() const { return m_dropHandler; }
    void setFileDropHandler(FileDropHandler handler) { m_dropHandler = std::move(handler); }
    const FileURLValidator& fileURLValidator() const { return m_validator; }
    void setFileURLValidator(FileURLValidator validator) { m_validator = std::move(validator); }

    // The accepted local files of a drag, in its order.
    std::vector<MVURL> supportedURLsFromMimeData(const QMimeData* data) const;
    // Copy when a file is accepted, else none.
    Qt::DropAction draggingOperationForMimeData(const QMimeData* data) const;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FileDropHandler m_dropHandler;
    FileURLValidator m_validator;
};

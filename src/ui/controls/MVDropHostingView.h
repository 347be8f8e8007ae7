#pragma once

// A plain container that accepts local files dragged onto it and hands the accepted ones to
// its owner. It decides nothing about file kinds: the owner sets a per-file validator (none:
// every local file and folder is accepted) and connects to `filesDropped`, which carries every
// accepted file of a drop at once, in the drag's order. A drag without an accepted file shows no
// drop operation; while nothing is connected the drop is refused. GUI thread only.

#include <QWidget>
#include <functional>
#include <vector>

#include "platform/MVURL.h"

class QMimeData;

class MVDropHostingView : public QWidget {
    Q_OBJECT

public:
    using FileURLValidator = std::function<bool(const MVURL&)>;

    explicit MVDropHostingView(QWidget* parent = nullptr);

    const FileURLValidator& fileURLValidator() const { return m_validator; }
    void setFileURLValidator(FileURLValidator validator) { m_validator = std::move(validator); }

    // The accepted local files of a drag, in its order.
    std::vector<MVURL> supportedURLsFromMimeData(const QMimeData* data) const;
    // Copy when a file is accepted, else none.
    Qt::DropAction draggingOperationForMimeData(const QMimeData* data) const;

signals:
    void filesDropped(const std::vector<MVURL>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    FileURLValidator m_validator;
};

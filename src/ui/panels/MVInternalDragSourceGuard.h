#pragma once

// Keeps the program's own row drags to itself. The playlist and track row types
// ("com.morvane.player.playlist-rows", "com.morvane.player.track-rows") carry row indexes that
// only mean something inside this process; on X11 and Wayland any program may offer them, and
// a drop would then move our rows on a stranger's word. The guard watches a list's viewport
// and refuses a drag that carries either type unless it started in one of the accepted lists
// of this process; other drags (files arriving as URIs) pass untouched. GUI thread only.

#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QAbstractItemView;
class QDropEvent;
class QMimeData;

inline constexpr char MVPlaylistDragPasteboardType[] = "com.morvane.player.playlist-rows";
inline constexpr char MVTrackDragPasteboardType[] = "com.morvane.player.track-rows";

// Whether the data carries one of the two internal row types.
bool MVMimeDataHasInternalRowType(const QMimeData* data);

class MVInternalDragSourceGuard : public QObject {
    Q_OBJECT

public:
    // Where a drag came from; `QDropEvent::source()` unless a test says otherwise.
    using SourceResolver = std::function<QObject*(const QDropEvent*)>;

    // Installs itself on the list's viewport (and is owned by it); the list is accepted too.
    explicit MVInternalDragSourceGuard(QAbstractItemView* list);
    ~MVInternalDragSourceGuard() override;

    void addAcceptedSource(QAbstractItemView* list);
    void setSourceResolver(SourceResolver resolver) { m_resolver = std::move(resolver); }

    // Whether a drag event may go on to the list.
    bool acceptsEvent(const QDropEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QPointer<QAbstractItemView>> m_accepted;
    SourceResolver m_resolver;
};

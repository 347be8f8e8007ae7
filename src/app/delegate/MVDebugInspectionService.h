#pragma once

// What the window shows, read over the session bus, for checks that drive the running program
// from outside (scripts/acceptance). Offered only when MORVANE_DEBUG_BUS=1: the object
// /com/morvane/Morvane/Debug, interface com.morvane.Morvane.Debug, on the connection that holds
// the MPRIS name. Its answers are JSON texts:
//   TrackRows()   the track rows in the list's viewport: for each, the texts its cells were
//                 last painted with (null for a cell not painted since the rows last changed)
//                 and the texts the model gives now, by column identifier.
//   TrackSelection() the track list's current row, its selected rows, the rows in its viewport
//                 and whether it has the keyboard focus (-1 for no current or visible row),
//                 the viewport's place on the screen, the height of a row, the shown
//                 columns' header sections on the screen, the focused widget (class and name)
//                 and the selected rows in view painted without their selection.
//   TrackSearch() the search field's text, place and clear button on the screen, whether the
//                 results overlay shows, and the titles of the results list's rows.
//   PlaylistRows() the sidebar's playlists: each row's name and whether it is selected, the
//                 viewport's place on the screen and the height of a row.
//   WindowState() the transport as shown (the play button's symbol, the status line, the time
//                 and title), where the main window's list, sidebar, transport, timeline, volume
//                 and menu bar are on the screen and which way the window runs, the analysis row (the
//                 track it names, which analyses run), the player's own state, the lyrics
//                 panel's text and the full-screen video caption as laid out, and the visible windows with their frames
//                 and roles (main, video, lyrics, other).
// Read-only; GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>

class MVAppDelegate;

class MVDebugInspectionService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.morvane.Morvane.Debug")

public:
    // Registers the object when the environment asks for it; null otherwise (or without a bus).
    static MVDebugInspectionService* installIfRequested(MVAppDelegate* delegate, QObject* parent);

public slots:
    Q_SCRIPTABLE QString TrackRows() const;
    Q_SCRIPTABLE QString TrackSelection() const;
    Q_SCRIPTABLE QString TrackSearch() const;
    Q_SCRIPTABLE QString PlaylistRows() const;
    Q_SCRIPTABLE QString WindowState() const;

private:
    MVDebugInspectionService(MVAppDelegate* delegate, QObject* parent);

    QPointer<MVAppDelegate> m_delegate;
};

/*
 * Fills the persistence's hook table with closures that can be called after their targets are
 * gone: the error and search hooks then do nothing, while the termination question answers yes.
 */
#include "app/mainwindow/lifecycle/MVWindowPlaylistPersistenceHooks.h"

#include <QPointer>

#include "app/mainwindow/commands/MVMainWindowErrorSheetPresenter.h"
#include "app/mainwindow/lifecycle/MVWindowTermination.h"
#include "tracklist/MVPlaylistWorkingSet.h"
#include "ui/mainwindow/MVMainWindowTrackSearchState.h"

MVPlaylistPersistenceHooks MVWindowPlaylistPersistenceHooks(const MVWindowTermination& termination,
    const MVPlaylistWorkingSet& workingSet, const std::shared_ptr<MVMainWindowTrackSearchState>& search,
    MVMainWindowErrorSheetPresenter& errorSheets)
{
    MVPlaylistPersistenceHooks hooks;
    hooks.preparingForTermination = termination.question();
    hooks.showError = [sheets = QPointer<MVMainWindowErrorSheetPresenter>(&errorSheets)](const std::string& message) {
        if (sheets) {
            sheets->showError(message);
        }
    };
    // Asked after a save, never once the window ends (the persistence asks that first).
    hooks.scheduleTrackSearchIndexBuildIfNeeded
        = [search = std::weak_ptr<MVMainWindowTrackSearchState>(search), &workingSet] {
              // The working set is held by plain reference, so it is read only once the search
              // state has been locked. With that state gone, the reference is not touched.
              if (const std::shared_ptr<MVMainWindowTrackSearchState> state = search.lock()) {
                  state->scheduleTrackSearchIndexBuildIfNeeded(workingSet.playlists(), nullptr);
              }
          };
    return hooks;
}

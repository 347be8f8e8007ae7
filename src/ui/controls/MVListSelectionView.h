#pragma once

// The view that shows a list, as its selection coordinator sees it. Once a coordinator is bound
// to one, the view's own selection holds the list's selected rows: the coordinator reads them
// there and puts them there, and holds rows of its own only while they run ahead of the view's
// rows (a selection put for rows the view has not been told yet). GUI thread.

#include "platform/MVIndexSet.h"

class MVListSelectionView {
public:
    virtual ~MVListSelectionView() = default;
    // The view's rows are the list's rows now (not rows a change is still to reach).
    virtual bool viewShowsListRows() const = 0;
    // Valid until the next call.
    virtual const MVIndexSet& viewSelectedRows() const = 0;
    // Selects exactly these rows, as code's choice: not reported as the user's change.
    virtual void selectViewRows(const MVIndexSet& rows) = 0;
};

/*
 * Drives a drop view with hand-made drag events and checks which files it takes. Each test builds
 * mime data, sends it through drag(), and compares the accepted flags with what the filesDropped
 * signal delivered. Acceptance depends on the URLs being local, on the optional validator and, for
 * the drop alone, on somebody being connected to the signal. A QApplication has to exist before a
 * view is created, so each test calls application() first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <memory>

#include "support/MVTestSupport.h"
#include "ui/controls/MVDropHostingView.h"

namespace {

// Returns the running QApplication or creates one that is never deleted. The argument count and
// array are static because QApplication keeps referring to them for as long as it lives.
QApplication& application()
{
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *existing;
    }
    static int argc = 1;
    static char name[] = "morvane-ui-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Wraps the paths as local file URLs in the given order. Nothing touches the disk here, so a path
// need not exist.
std::unique_ptr<QMimeData> filesData(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
    }
    data->setUrls(urls);
    return data;
}

// Sends enter, move and drop; answers whether each was accepted.
struct DragResult {
    bool entered;
    // The events offer both copy and move, so this shows which of the two the view settled on.
    Qt::DropAction enteredAction;
    bool moved;
    bool dropped;
};

// Sends all three events whatever the view answered to the earlier ones, so a drop is tried even
// after a refused enter. The events only point to the data, which the caller keeps alive until
// this returns.
DragResult drag(MVDropHostingView& view, const QMimeData* data)
{
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    QDragMoveEvent move(QPoint(6, 6), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    QDropEvent drop(QPointF(6, 6), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    return {enter.isAccepted(), enter.dropAction(), move.isAccepted(), drop.isAccepted()};
}

} // namespace

TEST(MVDropHostingView, AcceptsOnlyValidatedLocalFilesInOrder)
{
    application();
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-drop");
    MVDropHostingView view;
    std::vector<std::vector<std::string>> drops;
    int asked = 0;
    // Only the last path components are kept, one list per signal, so both the number of drops and
    // the order within each can be checked.
    QObject::connect(&view, &MVDropHostingView::filesDropped, [&](const std::vector<MVURL>& urls) {
        std::vector<std::string> names;
        for (const MVURL& url : urls) {
            names.push_back(url.lastPathComponent());
        }
        drops.push_back(names);
    });
    view.setFileURLValidator([&](const MVURL& url) {
        ++asked;
        return url.pathExtension() == "flac";
    });
    const QString base = QString::fromStdString(folder.string());
    // The refused file stands between two accepted ones: it must be left out without ending the
    // list or changing the order of the others.
    auto data = filesData({base + "/b.flac", base + "/a.txt", base + "/c.flac"});
    const DragResult result = drag(view, data.get());
    EXPECT_TRUE(result.entered);
    EXPECT_EQ(result.enteredAction, Qt::CopyAction);
    EXPECT_TRUE(result.moved);
    EXPECT_TRUE(result.dropped);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0], (std::vector<std::string>{"b.flac", "c.flac"}));
    // Asked for every file on entering, on each update and at the drop.
    EXPECT_EQ(asked, 3 * 3);
}

TEST(MVDropHostingView, RefusesDragsWithoutAcceptedFiles)
{
    application();
    MVDropHostingView view;
    int drops = 0;
    QObject::connect(&view, &MVDropHostingView::filesDropped, [&](const std::vector<MVURL>&) { ++drops; });

    // A path given as plain text is not a URL list, so it does not count as a file.
    QMimeData text;
    text.setText("/tmp/a.flac");
    DragResult result = drag(view, &text);
    EXPECT_FALSE(result.entered);
    EXPECT_FALSE(result.dropped);

    // No validator is set yet, so this drag is refused for not being local, despite its file
    // extension.
    QMimeData web;
    web.setUrls({QUrl("https://example.com/a.flac")});
    result = drag(view, &web);
    EXPECT_FALSE(result.entered);
    EXPECT_FALSE(result.dropped);

    // Now the URL is local and only the validator stands in the way.
    view.setFileURLValidator([](const MVURL&) { return false; });
    auto files = filesData({"/tmp/a.flac"});
    result = drag(view, files.get());
    EXPECT_FALSE(result.entered);
    // The counter covers all three drags, so none of them may have emitted the signal.
    EXPECT_EQ(drops, 0);
}

TEST(MVDropHostingView, WithoutAValidatorFoldersCountAndWithoutAHandlerTheDropIsRefused)
{
    application();
    const std::filesystem::path folder = MVTest::makeTemporaryDirectory("morvane-drop-folder");
    MVDropHostingView view;
    auto data = filesData({QString::fromStdString(folder.string()), "/tmp/x.wav"});
    // Asks the view directly, without a drag. The folder and a file this test never creates both
    // pass, since no validator narrows the choice.
    const std::vector<MVURL> accepted = view.supportedURLsFromMimeData(data.get());
    ASSERT_EQ(accepted.size(), 2u);
    EXPECT_TRUE(accepted[0].hasDirectoryPath());
    const DragResult result = drag(view, data.get());
    EXPECT_TRUE(result.entered);
    // Nothing is connected to filesDropped here. Entering is still accepted, and only the drop
    // itself is refused.
    EXPECT_FALSE(result.dropped);
}

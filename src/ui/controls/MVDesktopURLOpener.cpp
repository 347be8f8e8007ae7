/*
 * Runs the opener as a child process with the address as its one argument and turns the outcome
 * into a single call of the completion. Exit code 0 answers with no failure, while a failed start,
 * a crash or another code answers with text.
 */
#include "ui/controls/MVDesktopURLOpener.h"

#include <QCoreApplication>
#include <QProcess>
#include <memory>

namespace {

// The opener's last line on its error output, if any.
std::string lastWords(QProcess& process)
{
    // Empty output splits into one empty string, so the result is empty and the caller reports the
    // exit status instead.
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    return lines.isEmpty() ? std::string() : lines.back().trimmed().toStdString();
}

} // namespace

void MVOpenURLWithDesktopOpener(const MVURL& url, MVURLOpenCompletion done, const QString& program)
{
    // A file URL is handed over as a plain path.
    const QString target = QString::fromStdString(url.isFileURL() ? url.path() : url.absoluteString());
    auto* process = new QProcess(QCoreApplication::instance());
    // Answered once: a process that fails to start reports an error and no end.
    auto answer = std::make_shared<MVURLOpenCompletion>(std::move(done));
    const auto finish = [process, answer](const MVURLOpenFailure& failure) {
        if (*answer) {
            // Moved out and cleared before the call, so a repeated finish finds nothing to answer.
            MVURLOpenCompletion completion = std::move(*answer);
            *answer = nullptr;
            completion(failure);
        }
        process->deleteLater();
    };
    QObject::connect(
        process, &QProcess::errorOccurred, process, [process, program, finish](QProcess::ProcessError error) {
            // Other errors are left to the finished signal, which follows a crash too.
            if (error == QProcess::FailedToStart) {
                finish(program.toStdString() + ": " + process->errorString().toStdString());
            }
        });
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        if (status == QProcess::NormalExit && code == 0) {
            finish(std::nullopt);
            return;
        }
        const std::string words = lastWords(*process);
        finish(words.empty() ? std::string("exit status ") + std::to_string(code) : words);
    });
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, {target});
}

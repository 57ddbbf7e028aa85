// A stand-in for the message boxes and choosers, for tests: it records every request and answers
// from queues the test fills. Unscripted requests get a fixed answer (OK / Yes for messages,
// cancel for choosers), so a test never blocks.
#pragma once

#include "framework/ui_services.h"

#include <QPointer>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

namespace fw {

struct RecordedMessage {
    QString text;
    QString caption;
    MsgButtons buttons;
    MsgIcon icon;
};

class UiRecorder : public UiServices {
    UiServices* m_previous = nullptr;

public:
    // Installs itself for its lifetime.
    UiRecorder();
    ~UiRecorder() override;
    UiRecorder(const UiRecorder&) = delete;
    UiRecorder& operator=(const UiRecorder&) = delete;

    std::vector<RecordedMessage> messages;
    std::deque<int> answers;                  // next message-box answers
    std::deque<std::optional<QColor>> colors; // next colour-chooser answers
    std::deque<std::optional<QString>> files; // next file-chooser answers
    std::vector<QColor> colorRequests;        // initial colours asked with
    QStringList fileRequests;                 // captions of file choosers
    QStringList openedUrls;
    bool openUrlResult = true;
    // The file opener: the paths asked for, and the outcomes it reports, in order (Opened when
    // none is left). The outcome is reported at once; with `holdOpenResults` it waits for
    // ReportHeldOpens(), as the outcome of an opener that is still running does.
    QStringList openedFiles;
    std::deque<OpenResult> openResults;
    bool holdOpenResults = false;
    // Called with each message while it is shown, before it is answered: what a test looks at
    // while the user reads the message.
    std::function<void(const RecordedMessage&)> whileShown;

    // Texts of the messages shown so far, in order.
    QStringList Texts() const;
    // The last message; an empty one when none was shown.
    RecordedMessage Last() const;
    void Clear();
    // Reports the held outcomes of the file opener, in the order asked, to the callers whose
    // context still exists; returns how many were held.
    std::size_t ReportHeldOpens();

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& filter) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                           const QString& filter) override;
    bool OpenUrl(const QString& url) override;
    void OpenFile(QObject* context, const QString& path, OpenReport report) override;

private:
    struct HeldOpen {
        QPointer<QObject> context;
        OpenReport report;
        OpenResult result;
    };
    std::deque<HeldOpen> m_heldOpens;

    std::optional<QString> NextFile();
};

} // namespace fw

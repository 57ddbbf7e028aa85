// A stand-in for the message boxes and choosers, for tests: it records every request and answers
// from queues the test fills. Unscripted requests get a fixed answer (OK / Yes for messages,
// cancel for choosers), so a test never blocks.
#pragma once

#include "framework/ui_services.h"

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
    // Called with each message while it is shown, before it is answered: what a test looks at
    // while the user reads the message.
    std::function<void(const RecordedMessage&)> whileShown;

    // Texts of the messages shown so far, in order.
    QStringList Texts() const;
    // The last message; an empty one when none was shown.
    RecordedMessage Last() const;
    void Clear();

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgButtons buttons,
                   MsgIcon icon) override;
    std::optional<QColor> ChooseColor(QWidget* parent, const QColor& initial) override;
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                           const QString& filter) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, const QString& caption, const QString& path,
                                           const QString& filter) override;
    bool OpenUrl(const QString& url) override;

private:
    std::optional<QString> NextFile();
};

} // namespace fw

/*
 * Takes the place of the installed UI services while it lives: the constructor remembers the
 * previous services and installs itself, and the destructor puts them back, so recorders nest and
 * must end in reverse order. Each dialog or open call is recorded in a public list and answered
 * from a queue filled beforehand, or with a default once that queue is empty.
 */
#include "framework/ui_recorder.h"

namespace fw {

UiRecorder::UiRecorder() : m_previous(InstalledUiServices()) {
    SetUiServices(this);
}

UiRecorder::~UiRecorder() {
    SetUiServices(m_previous);
}

QStringList UiRecorder::Texts() const {
    QStringList out;
    for (const RecordedMessage& m : messages)
        out << m.text;
    return out;
}

RecordedMessage UiRecorder::Last() const {
    return messages.empty() ? RecordedMessage{{}, {}, MsgButtons::Ok, MsgIcon::None} : messages.back();
}

void UiRecorder::Clear() {
    messages.clear();
    colorRequests.clear();
    fileRequests.clear();
    openedUrls.clear();
    openedFiles.clear();
}

int UiRecorder::MessageBox(QWidget*, const QString& text, const QString& caption, MsgButtons buttons,
                           MsgIcon icon) {
    messages.push_back({text, caption, buttons, icon});
    // whileShown runs before an answer is taken, as if the box were on screen.
    if (whileShown)
        whileShown(messages.back());
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    // With no queued answer, Yes/No boxes answer Yes, Retry/Cancel Retry, and every other set Ok.
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel:
        return IdYes;
    case MsgButtons::RetryCancel:
        return IdRetry;
    default:
        return IdOk;
    }
}

std::optional<QColor> UiRecorder::ChooseColor(QWidget*, const QColor& initial) {
    colorRequests.push_back(initial);
    if (colors.empty())
        return std::nullopt;
    auto c = colors.front();
    colors.pop_front();
    return c;
}

std::optional<QString> UiRecorder::GetOpenFileName(QWidget*, const QString& caption, const QString&,
                                                   const QString&) {
    fileRequests << caption;
    return NextFile();
}

std::optional<QString> UiRecorder::GetSaveFileName(QWidget*, const QString& caption, const QString&,
                                                   const QString&) {
    fileRequests << caption;
    return NextFile();
}

std::optional<QString> UiRecorder::NextFile() {
    if (files.empty())
        return std::nullopt;
    // Swap moves the queued value out before its entry is popped; a queued empty optional is
    // returned empty.
    std::optional<QString> f;
    f.swap(files.front());
    files.pop_front();
    return f;
}

bool UiRecorder::OpenUrl(const QString& url) {
    openedUrls << url;
    return openUrlResult;
}

void UiRecorder::OpenFile(QObject* context, const QString& path, OpenReport report) {
    openedFiles << path;
    OpenResult result = OpenResult::Opened;
    if (!openResults.empty()) {
        result = openResults.front();
        openResults.pop_front();
    }
    // A held report waits, with its context and result, for ReportHeldOpens; otherwise it runs at
    // once, but only when a context is given.
    if (holdOpenResults)
        m_heldOpens.push_back({context, std::move(report), result});
    else if (context)
        report(result);
}

std::size_t UiRecorder::ReportHeldOpens() {
    std::deque<HeldOpen> held;
    // Swapping into a local lets a report hold new opens without disturbing this pass; those wait
    // for the next call. The count includes held opens left unreported for want of a context.
    held.swap(m_heldOpens);
    for (HeldOpen& h : held)
        if (h.context)
            h.report(h.result);
    return held.size();
}

} // namespace fw

/*
 * Implements the scripted UserDialogs for tests. Every dialog appends a Shown entry, most of them
 * through record, which also runs the whileOpen hook, and answers come from the queues in order.
 * When a question, prompt or picker finds its queue empty, it adds a line to unexpected and
 * returns its cancel value: false, empty or nullopt. askYesNo and closeOpenQuestion share two
 * flags, so a hook that closes the question makes askYesNo return false.
 */
#include "support/ScriptedDialogs.h"

namespace kelvara::testing {

void ScriptedDialogs::record(Kind kind, const QString& text, const QString& caption) {
    const Shown entry{kind, text, caption};
    shown.append(entry);
    if (whileOpen)
        whileOpen(entry);
}

void ScriptedDialogs::notice(const QString& text, const QString& caption) {
    record(Kind::Notice, text, caption);
}

bool ScriptedDialogs::noticeOffering(const QString& text, const QString& caption,
                                     const QString& offer) {
    // The notice is appended directly, so whileOpen does not run for it. An empty offerAnswers
    // queue means OK (false) and is not counted as unexpected.
    shown.append({Kind::Notice, text, caption});
    offers.append(offer);
    return offerAnswers.isEmpty() ? false : offerAnswers.dequeue();
}

void ScriptedDialogs::errorReport(const QString& text) {
    record(Kind::ErrorReport, text, QStringLiteral("Application Error"));
}

bool ScriptedDialogs::errorReportOfferingQuiet(const QString& text) {
    record(Kind::ErrorReport, text, QStringLiteral("Application Error"));
    return quietAnswers.isEmpty() ? false : quietAnswers.dequeue();
}

void ScriptedDialogs::showCopyableList(const QString& caption, const QString& heading,
                                       const QString& text) {
    record(Kind::CopyableList, text, caption + u'\n' + heading);
}

bool ScriptedDialogs::askYesNo(const QString& text, const QString& caption) {
    // The flags are set before record, so a whileOpen hook that calls closeOpenQuestion finds the
    // question open. They are cleared once the hook returns.
    m_questionOpen = true;
    m_questionClosed = false;
    record(Kind::YesNo, text, caption);
    m_questionOpen = false;
    // A closed question takes priority, and its queued answer, if any, stays in the queue for the
    // next question.
    if (m_questionClosed)
        return false; // closed by the program, nobody answered it
    if (yesNoAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("question: ") + text);
        return false;
    }
    return yesNoAnswers.dequeue();
}

void ScriptedDialogs::closeOpenQuestion() {
    // Outside askYesNo's hook, calls do nothing and are not counted.
    if (!m_questionOpen)
        return;
    m_questionClosed = true;
    ++closedQuestions;
}

QString ScriptedDialogs::promptText(const QString& prompt, const QString& caption,
                                    const QString& defaultAnswer) {
    // The default answer is stored in the caption slot. The caption itself is not recorded.
    record(Kind::Prompt, prompt, defaultAnswer);
    Q_UNUSED(caption);
    if (promptAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("prompt: ") + prompt);
        return {};
    }
    return promptAnswers.dequeue();
}

QStringList ScriptedDialogs::chooseOpenFiles(const QString& title, const QString& filter) {
    record(Kind::OpenFiles, title, filter);
    if (openFilesAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("open files: ") + title);
        return {};
    }
    return openFilesAnswers.dequeue();
}

QString ScriptedDialogs::chooseFolder(const QString& prompt, const QString& startFolder) {
    record(Kind::Folder, prompt, startFolder);
    if (folderAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("folder: ") + prompt);
        return {};
    }
    return folderAnswers.dequeue();
}

std::optional<quint32> ScriptedDialogs::chooseColor(quint32 initialColor) {
    // The initial colour is recorded as decimal text, so 0xFFFF0000 appears as "4294901760".
    record(Kind::Color, QString::number(initialColor), {});
    if (colorAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("colour"));
        return std::nullopt;
    }
    return colorAnswers.dequeue();
}

void ScriptedDialogs::about(const QString& caption, const QString& richText) {
    // The about box bypasses record, so whileOpen does not run for it.
    shown.append({Kind::About, richText, caption});
}

void ScriptedDialogs::openUrl(const QUrl& url) {
    record(Kind::OpenUrl, url.toString(), {});
}

QStringList ScriptedDialogs::texts(Kind kind) const {
    QStringList result;
    // Entries are filtered in the order they were recorded.
    for (const Shown& entry : shown)
        if (entry.kind == kind)
            result.append(entry.text);
    return result;
}

} // namespace kelvara::testing

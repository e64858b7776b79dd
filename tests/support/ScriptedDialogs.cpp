#include "support/ScriptedDialogs.h"

namespace kelvara::testing {

void ScriptedDialogs::notice(const QString& text, const QString& caption) {
    shown.append({Kind::Notice, text, caption});
}

void ScriptedDialogs::errorReport(const QString& text) {
    shown.append({Kind::ErrorReport, text, QStringLiteral("Application Error")});
}

bool ScriptedDialogs::errorReportOfferingQuiet(const QString& text) {
    shown.append({Kind::ErrorReport, text, QStringLiteral("Application Error")});
    return quietAnswers.isEmpty() ? false : quietAnswers.dequeue();
}

void ScriptedDialogs::showCopyableList(const QString& caption, const QString& heading,
                                       const QString& text) {
    shown.append({Kind::CopyableList, text, caption + u'\n' + heading});
}

bool ScriptedDialogs::askYesNo(const QString& text, const QString& caption) {
    shown.append({Kind::YesNo, text, caption});
    if (yesNoAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("question: ") + text);
        return false;
    }
    return yesNoAnswers.dequeue();
}

QString ScriptedDialogs::promptText(const QString& prompt, const QString& caption,
                                    const QString& defaultAnswer) {
    shown.append({Kind::Prompt, prompt, defaultAnswer});
    Q_UNUSED(caption);
    if (promptAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("prompt: ") + prompt);
        return {};
    }
    return promptAnswers.dequeue();
}

QStringList ScriptedDialogs::chooseOpenFiles(const QString& title, const QString& filter) {
    shown.append({Kind::OpenFiles, title, filter});
    if (openFilesAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("open files: ") + title);
        return {};
    }
    return openFilesAnswers.dequeue();
}

QString ScriptedDialogs::chooseFolder(const QString& prompt, const QString& startFolder) {
    shown.append({Kind::Folder, prompt, startFolder});
    if (folderAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("folder: ") + prompt);
        return {};
    }
    return folderAnswers.dequeue();
}

std::optional<quint32> ScriptedDialogs::chooseColor(quint32 initialColor) {
    shown.append({Kind::Color, QString::number(initialColor), {}});
    if (colorAnswers.isEmpty()) {
        unexpected.append(QStringLiteral("colour"));
        return std::nullopt;
    }
    return colorAnswers.dequeue();
}

void ScriptedDialogs::openUrl(const QUrl& url) {
    shown.append({Kind::OpenUrl, url.toString(), {}});
}

QStringList ScriptedDialogs::texts(Kind kind) const {
    QStringList result;
    for (const Shown& entry : shown)
        if (entry.kind == kind)
            result.append(entry.text);
    return result;
}

} // namespace kelvara::testing

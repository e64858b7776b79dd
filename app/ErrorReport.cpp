/*
 * Turns any failure in a handler's step into one "Application Error" report, whether the exception
 * is our own StepFailure or a library's, so the failure never leaves the handler. GuardedSteps
 * holds the dialogs and the location text. Each step or test catches everything, turns the
 * exception into text and passes it, with the step's number, to ReportApplicationError.
 */
#include "app/ErrorReport.h"

#include "app/ProductInfo.h"

#include <exception>

namespace kelvara {

QString ApplicationErrorText(const QString& location, int line, const QString& description) {
    return description + QStringLiteral("\r\n") + location + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + kSupportEmail;
}

void ReportApplicationError(UserDialogs& dialogs, const QString& location, int line,
                            const QString& description) {
    dialogs.errorReport(ApplicationErrorText(location, line, description));
}

StepFailure::StepFailure(const QString& description)
    : std::runtime_error(description.toStdString()) {}

GuardedSteps::GuardedSteps(UserDialogs& dialogs, QString location)
    : m_dialogs(dialogs), m_location(std::move(location)) {}

namespace {

QString DescribeCurrentException() {
    try {
        // This rethrows the exception being handled so that its message can be read. It may only
        // be called inside a catch block, because a bare throw with no exception in flight ends
        // the program.
        throw;
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what()).trimmed();
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

bool GuardedSteps::step(int line, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        ReportApplicationError(m_dialogs, m_location, line, DescribeCurrentException());
        return false;
    }
}

bool GuardedSteps::test(int line, const std::function<bool()>& condition) {
    try {
        return condition();
    } catch (...) {
        ReportApplicationError(m_dialogs, m_location, line, DescribeCurrentException());
        return true;
    }
}

QString FormLocation(const QString& handlerName) {
    return QStringLiteral("in Morrodel2021/08/31.Form1.") + handlerName + u' ';
}

} // namespace kelvara

#pragma once

#include "app/Form1.h"
#include "app/SettingsStore.h"
#include "support/ScriptedDialogs.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelvara::testing {

// A window wired to scripted dialogs, a settings file in a temporary
// folder and a program folder of the test's own. A test that leaves a
// dialog nobody prepared an answer for fails.
struct FormFixture {
    QTemporaryDir sandbox;
    ScriptedDialogs dialogs;
    std::unique_ptr<SettingsStore> settings;
    QString programFolder;
    QString desktop;
    double randomUnit = 0.5;
    bool imagingStarts = true;
    bool desktopKnown = true;
    int endProcessCalls = 0;
    int stopImagingCalls = 0;
    // Whether the window still measured or ran when it stopped imaging.
    bool workingAtStopImaging = false;
    std::unique_ptr<Form1> form;

    FormFixture() {
        programFolder = sandbox.filePath("program");
        desktop = sandbox.filePath("Desktop") + "/";
        QDir().mkpath(programFolder);
        QDir().mkpath(desktop);
        settings = std::make_unique<SettingsStore>(settingsPath());
    }

    ~FormFixture() {
        form.reset();
        if (!dialogs.unexpected.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("unexpected dialogs: ") +
                                    dialogs.unexpected.join(QStringLiteral("; "))),
                         __FILE__, __LINE__);
    }

    QString settingsPath() const { return sandbox.filePath("config/Tarnwick.conf"); }

    Form1& make() {
        Form1Environment environment;
        environment.dialogs = &dialogs;
        environment.settings = settings.get();
        environment.programFolder = programFolder;
        environment.randomUnit = [this] { return randomUnit; };
        environment.desktopFolder = [this] {
            if (!desktopKnown)
                throw StepFailure("The desktop folder is unknown");
            return desktop;
        };
        environment.startImaging = [this] { return imagingStarts; };
        environment.stopImaging = [this] {
            ++stopImagingCalls;
            workingAtStopImaging = form && (form->IsMeasuring() || form->IsRunning());
        };
        environment.endProcess = [this] { ++endProcessCalls; };
        form = std::make_unique<Form1>(environment);
        return *form;
    }

    Form1& load() {
        Form1& window = make();
        window.Form_Load();
        return window;
    }

    // Lets the measuring that the window started run to its end.
    bool measured(int timeoutMs = 20000) {
        QDeadlineTimer deadline(timeoutMs);
        while (form && form->IsMeasuring() && !deadline.hasExpired())
            QTest::qWait(5);
        return form && !form->IsMeasuring();
    }

    QString stored(const QString& key) const {
        return SettingsStore(settingsPath()).GetSetting(key, "<absent>");
    }
};

} // namespace kelvara::testing

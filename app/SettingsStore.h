#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace kelvara {

// The per-user store of remembered choices: text values under the
// application "Tarnwick", section "Kelvara". On this platform it is the file
// Tarnwick.conf in the user's configuration folder ($XDG_CONFIG_HOME or
// ~/.config), group [Kelvara]. Each value is written through to the file
// the moment it is saved (Qt writes a temporary file and renames it).
// Qt shares what it parsed of a file between the instances of a process, so
// the program keeps one store for its whole life.
class SettingsStore {
public:
    // The user's own store.
    SettingsStore();
    // A store in a file of the caller's choosing (tests use a temporary one).
    explicit SettingsStore(const QString& filePath);
    ~SettingsStore();

    static QString DefaultFilePath();

    // The stored text of key, or defaultText when the key is absent. A key
    // stored with the empty text gives the empty text.
    QString GetSetting(const QString& key, const QString& defaultText) const;
    QString GetSetting(const QString& key, int defaultNumber) const;

    // Stores text under key and writes the file at once. Returns false when
    // the file could not be written.
    bool SaveSetting(const QString& key, const QString& text);

    const QString& filePath() const { return m_filePath; }

private:
    bool SetAsideUnreadableFile();

    QString m_filePath;
    std::unique_ptr<QSettings> m_settings;
    bool m_unreadable = false;
};

} // namespace kelvara

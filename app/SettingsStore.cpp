#include "app/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace kelvara {

namespace {
const QString kGroup = QStringLiteral("Kelvara");
} // namespace

QString SettingsStore::DefaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tarnwick.conf");
}

SettingsStore::SettingsStore() : SettingsStore(DefaultFilePath()) {}

SettingsStore::SettingsStore(const QString& filePath)
    : m_filePath(filePath),
      m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    // A file that cannot be parsed answers every reader with the default and
    // is not rewritten by Qt; see SetAsideUnreadableFile for the first save.
    m_unreadable = m_settings->status() != QSettings::NoError;
    m_settings->beginGroup(kGroup);
}

SettingsStore::~SettingsStore() = default;

bool SettingsStore::SetAsideUnreadableFile() {
    // The first save after an unreadable store keeps the old file beside the
    // new one instead of overwriting it, and starts a fresh store.
    const QString asidePath = m_filePath + QStringLiteral(".unreadable");
    QFile::remove(asidePath);
    if (QFile::exists(m_filePath) && !QFile::rename(m_filePath, asidePath))
        return false;
    m_settings = std::make_unique<QSettings>(m_filePath, QSettings::IniFormat);
    m_settings->beginGroup(kGroup);
    m_unreadable = false;
    return true;
}

QString SettingsStore::GetSetting(const QString& key, const QString& defaultText) const {
    if (m_unreadable)
        return defaultText;
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return defaultText;
    // A hand-edited value with commas comes back as a list; the store only
    // ever holds texts, so put it back together.
    if (value.userType() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

QString SettingsStore::GetSetting(const QString& key, int defaultNumber) const {
    return GetSetting(key, QString::number(defaultNumber));
}

bool SettingsStore::SaveSetting(const QString& key, const QString& text) {
    if (m_unreadable && !SetAsideUnreadableFile())
        return false;
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    m_settings->setValue(key, text);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

} // namespace kelvara

#pragma once

#include <QString>

namespace kelvara {

inline const QString kProductName = QStringLiteral("Kelvara");

// Where "Please email screenshot of this message to " points.
inline const QString kSupportEmail = QStringLiteral("support@kelvara.example");

// The product's home page, opened now and then at start-up.
inline const QString kHomePageUrl = QStringLiteral("https://www.kelvara.example/");

} // namespace kelvara

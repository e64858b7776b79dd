#pragma once

#include <QString>

namespace kelvara {

inline const QString kProductName = QStringLiteral("Kelvara");

// The release, as the build names it.
inline const QString kProductVersion = QStringLiteral(KELVARA_VERSION);

// The terms the program is distributed under, in words and as the SPDX
// expression the software-centre metadata repeats.
inline const QString kLicence = QStringLiteral("Proprietary; all rights reserved");
inline const QString kLicenceSpdx = QStringLiteral("LicenseRef-proprietary");

// Where "Please email screenshot of this message to " points.
inline const QString kSupportEmail = QStringLiteral("support@kelvara.example");

// The product's home page, opened now and then at start-up.
inline const QString kHomePageUrl = QStringLiteral("https://www.kelvara.example/");

} // namespace kelvara

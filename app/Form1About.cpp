/*
 * Adds a "?" button to the preview frame and an F1 shortcut to the window. Both open one rich-text
 * about box, which is built from the product constants and shown through the environment's dialog
 * service.
 */
#include "app/Form1.h"

#include "app/ProductInfo.h"

#include <QShortcut>

namespace kelvara {

// A small "?" beside the preview's caption, and F1, show what the program
// is, its release, its licence and its home page.
void Form1::CreateAboutButton() {
    PushButtonAbout = new QPushButton(QStringLiteral("?"), FramePreview);
    PushButtonAbout->setGeometry(288, 570, 24, 24);
    PushButtonAbout->setAccessibleName(QStringLiteral("About ") + kProductName);
    PushButtonAbout->setToolTip(PushButtonAbout->accessibleName() + QStringLiteral(" (F1)"));
    connect(PushButtonAbout, &QPushButton::clicked, this, &Form1::ShowAbout);
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, &Form1::ShowAbout);
}

void Form1::ShowAbout() {
    // The licence text is HTML-escaped because it sits inside the rich-text body. %4 appears
    // twice, so the home page is both the link target and its visible text.
    const QString text =
        QStringLiteral("<h3>%1 %2</h3>"
                       "<p>Brings a batch of pictures to one common width and height: each "
                       "picture is drawn unscaled, centred on a canvas of the chosen size and "
                       "colour.</p>"
                       "<p>Licence: %3</p>"
                       "<p>Home page: <a href=\"%4\">%4</a></p>")
            .arg(kProductName, kProductVersion, kLicence.toHtmlEscaped(), kHomePageUrl);
    m_env.dialogs->about(QStringLiteral("About ") + kProductName, text);
}

} // namespace kelvara

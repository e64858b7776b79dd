#include "app/Form1.h"

namespace kelvara {

// Names and descriptions for screen readers. Controls with a caption of their
// own (buttons, options, frames) are named by it; the rest get a name here,
// and the two size boxes take theirs from their labels.
void Form1::SetUpAccessibility() {
    ListView1->setAccessibleName(QStringLiteral("Files to convert"));
    ListView1->setAccessibleDescription(ListView1->toolTip());
    ListView2->setAccessibleName(QStringLiteral("Sizes of the listed pictures"));
    ListView2->setAccessibleDescription(ListView2->toolTip());

    Frame4->setAccessibleName(QStringLiteral("Height and width"));
    Label8->setBuddy(Text4);
    Label7->setBuddy(Text3);
    Text4->setAccessibleDescription(QStringLiteral("Height of every written picture, in pixels"));
    Text3->setAccessibleDescription(QStringLiteral("Width of every written picture, in pixels"));

    Text2->setAccessibleName(QStringLiteral("Output folder"));
    PushButton5->setAccessibleName(QStringLiteral("Choose the output folder"));
    PushButton5->setToolTip(PushButton5->accessibleName());

    ProgressBar1->setAccessibleName(QStringLiteral("Progress"));
    PreviewPicture->setAccessibleName(QStringLiteral("Preview"));
}

} // namespace kelvara

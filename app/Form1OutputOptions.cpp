/*
 * Builds the output options panel beside the preview, turns its controls into an OutputOptions
 * value and back, and stores each setting as the user changes it. Each control carries its enum
 * value as item data or button id, so CurrentOutputOptions only casts what the controls hold.
 * ShowOutputOptions sets the controls with their signals blocked, so loading saves nothing by
 * itself; LoadOutputOptions then stores the values the controls actually took. OutputOption_Change
 * saves the one setting that changed, refreshes the enabled states that hang on it and restarts
 * the preview timer.
 */
#include "app/Form1.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kelvara {

namespace {

// The panel's place: to the right of the preview pane, as tall as it.
const QRect kPanelGeometry(864, 2, 200, 631);

// The format goes into the combo box as int item data, and CurrentOutputOptions casts it back to
// OutputFormat.
struct FormatChoice {
    const char* text;
    OutputFormat format;
};
// The order here is the order in the combo box; the first entry is also the choice SelectData
// falls back to.
const FormatChoice kFormatChoices[] = {
    {"Same as picture", OutputFormat::None},
    {"JPEG", OutputFormat::Jpeg},
    {"PNG", OutputFormat::Png},
    {"TIFF", OutputFormat::Tiff},
    {"GIF", OutputFormat::Gif},
    {"BMP", OutputFormat::Bmp},
    {"WebP", OutputFormat::Webp},
};

// The glyph is the button's text, the name is its accessible name and tooltip, and the anchor is
// its id in the button group.
struct AnchorCell {
    Anchor anchor;
    const char* glyph;
    const char* name;
};
// Row by row, as the places lie on the canvas.
const AnchorCell kAnchorCells[] = {
    {Anchor::NorthWest, "\u2196", "Top left"},     {Anchor::North, "\u2191", "Top"},
    {Anchor::NorthEast, "\u2197", "Top right"},    {Anchor::West, "\u2190", "Left"},
    {Anchor::Center, "\u25cf", "Centre"},          {Anchor::East, "\u2192", "Right"},
    {Anchor::SouthWest, "\u2199", "Bottom left"},  {Anchor::South, "\u2193", "Bottom"},
    {Anchor::SouthEast, "\u2198", "Bottom right"},
};

// Only these formats have a quality to set; "same" may write JPEG or WebP.
bool HasQuality(OutputFormat format) {
    return format == OutputFormat::None || format == OutputFormat::Jpeg ||
           format == OutputFormat::Webp;
}

// findData gives -1 when no item carries the value; the first item is chosen then, so a stored
// format of 99 shows "Same as picture" and an unknown fit shows "Cut to the canvas".
void SelectData(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    combo->setCurrentIndex(index < 0 ? 0 : index);
}

} // namespace

// The signal connections come last, so setting first values such as the quality and the centre
// anchor during construction stores nothing.
void Form1::CreateOutputOptions() {
    FrameOutputOptions = new QGroupBox(QStringLiteral("Output options"), m_content);
    FrameOutputOptions->setGeometry(kPanelGeometry);
    auto* column = new QVBoxLayout(FrameOutputOptions);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(3);
    // The label is passed by reference so that the member pointer, such as LabelFormat, is
    // assigned here.
    auto addLabelled = [&](QLabel*& label, const QString& text, QWidget* control) {
        label = new QLabel(text, FrameOutputOptions);
        label->setBuddy(control);
        // Screen readers that do not follow the label relation get the
        // label's words as the name.
        control->setAccessibleName(QString(text).remove(u'&').remove(u':'));
        // The list a combo box opens is named after the box too.
        if (auto* combo = qobject_cast<QComboBox*>(control))
            combo->view()->setAccessibleName(control->accessibleName());
        column->addSpacing(4);
        column->addWidget(label);
        column->addWidget(control);
    };

    ComboFormat = new QComboBox(FrameOutputOptions);
    for (const FormatChoice& choice : kFormatChoices)
        ComboFormat->addItem(QString::fromUtf8(choice.text), int(choice.format));
    addLabelled(LabelFormat, QStringLiteral("For&mat:"), ComboFormat);

    SpinQuality = new QSpinBox(FrameOutputOptions);
    SpinQuality->setRange(1, 100);
    // Starts at the default quality; stored options are shown later by ShowOutputOptions.
    SpinQuality->setValue(OutputOptions().quality);
    SpinQuality->setMaximumWidth(72);
    addLabelled(LabelQuality, QStringLiteral("&Quality (JPEG, WebP):"), SpinQuality);

    ComboFit = new QComboBox(FrameOutputOptions);
    ComboFit->addItem(QStringLiteral("Cut to the canvas"), int(FitMode::Crop));
    ComboFit->addItem(QStringLiteral("Shrink to fit"), int(FitMode::Shrink));
    addLabelled(LabelFit, QStringLiteral("Large pict&ures:"), ComboFit);

    AnchorGrid = new QWidget(FrameOutputOptions);
    auto* grid = new QGridLayout(AnchorGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    // Each button's id is its Anchor value, so checkedId converts straight back to an Anchor.
    AnchorButtons = new QButtonGroup(this);
    AnchorButtons->setExclusive(true);
    int cell = 0;
    for (const AnchorCell& place : kAnchorCells) {
        auto* button = new QToolButton(AnchorGrid);
        button->setText(QString::fromUtf8(place.glyph));
        button->setCheckable(true);
        button->setFixedSize(26, 26);
        button->setFocusPolicy(Qt::StrongFocus);
        button->setAccessibleName(QString::fromUtf8(place.name));
        button->setToolTip(QStringLiteral("The picture at the ") +
                           QString::fromUtf8(place.name).toLower() +
                           QStringLiteral(" of the canvas"));
        button->setAccessibleDescription(button->toolTip());
        AnchorButtons->addButton(button, int(place.anchor));
        // Three buttons to a row: cell 4, the centre, lands in row 1, column 1.
        grid->addWidget(button, cell / 3, cell % 3);
        ++cell;
    }
    // The empty fourth column takes the spare width, which keeps the three button columns together
    // at the left.
    grid->setColumnStretch(3, 1);
    // The chosen place stands out in the window's selection colour.
    AnchorGrid->setStyleSheet(QStringLiteral(
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); "
        "border: 1px solid palette(shadow); border-radius: 2px; }"));
    // One button is checked from the start, so checkedId never returns -1 when the options are
    // read.
    AnchorButtons->button(int(Anchor::Center))->setChecked(true);
    addLabelled(LabelAnchor, QStringLiteral("Pos&ition on the canvas:"), AnchorGrid);
    // The label's key leads to the chosen place.
    LabelAnchor->setBuddy(AnchorButtons->checkedButton());

    column->addSpacing(6);
    CheckTransparent = new QCheckBox(QStringLiteral("&Transparent background"), FrameOutputOptions);
    column->addWidget(CheckTransparent);
    CheckKeepFolders = new QCheckBox(QStringLiteral("&Keep folder tree"), FrameOutputOptions);
    column->addWidget(CheckKeepFolders);

    ComboExisting = new QComboBox(FrameOutputOptions);
    ComboExisting->addItem(QStringLiteral("Replace"), int(ExistingFiles::Replace));
    ComboExisting->addItem(QStringLiteral("Skip"), int(ExistingFiles::Skip));
    ComboExisting->addItem(QStringLiteral("Save under a new name"), int(ExistingFiles::Rename));
    addLabelled(LabelExisting, QStringLiteral("E&xisting files:"), ComboExisting);

    column->addSpacing(6);
    CheckStrip = new QCheckBox(QStringLiteral("Stri&p photo details"), FrameOutputOptions);
    column->addWidget(CheckStrip);
    column->addStretch(1);

    ComboFormat->setToolTip(
        QStringLiteral("The format every picture is written in; \"Same as picture\" keeps each "
                       "picture's own"));
    SpinQuality->setToolTip(QStringLiteral("JPEG and WebP quality, 1 to 100; from 90 on JPEG "
                                           "keeps colours at full resolution"));
    ComboFit->setToolTip(QStringLiteral("A picture larger than the canvas: cut at the canvas "
                                        "edge, or shrunk to fit inside it (never enlarged)"));
    CheckTransparent->setToolTip(
        QStringLiteral("PNG, TIFF, WebP and GIF get a transparent canvas instead of the "
                       "background colour; JPEG and BMP have no transparency and get white"));
    CheckKeepFolders->setToolTip(
        QStringLiteral("Pictures added from a folder are written under their path inside it"));
    ComboExisting->setToolTip(
        QStringLiteral("What happens when the output folder already has a file of that name"));
    CheckStrip->setToolTip(QStringLiteral("Leave out EXIF, XMP, IPTC and comments"));
    // Must follow the tooltips above, because each description is copied from its tooltip.
    for (QWidget* control : QList<QWidget*>{ComboFormat, SpinQuality, ComboFit, CheckTransparent,
                                            CheckKeepFolders, ComboExisting, CheckStrip})
        control->setAccessibleDescription(control->toolTip());

    // Makes one slot per setting, so every control reports only the setting it owns.
    auto changes = [this](OutputOptionSetting setting) {
        return [this, setting] { OutputOption_Change(setting); };
    };
    connect(ComboFormat, &QComboBox::currentIndexChanged, this,
            changes(OutputOptionSetting::Format));
    connect(SpinQuality, &QSpinBox::valueChanged, this, changes(OutputOptionSetting::Quality));
    connect(ComboFit, &QComboBox::currentIndexChanged, this, changes(OutputOptionSetting::Fit));
    // An exclusive group toggles twice per change, once for the button unchecked and once for the
    // one checked; acting only on the checked one saves once.
    connect(AnchorButtons, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            OutputOption_Change(OutputOptionSetting::Anchor);
    });
    connect(CheckTransparent, &QCheckBox::toggled, this, changes(OutputOptionSetting::Transparent));
    connect(CheckKeepFolders, &QCheckBox::toggled, this, changes(OutputOptionSetting::KeepFolders));
    connect(ComboExisting, &QComboBox::currentIndexChanged, this,
            changes(OutputOptionSetting::Existing));
    connect(CheckStrip, &QCheckBox::toggled, this, changes(OutputOptionSetting::Strip));
    // The enabled states are set once here, because no change signal has fired yet.
    UpdateQualityEnabled();
    UpdateBackgroundEnabled();
}

OutputOptions Form1::CurrentOutputOptions() const {
    OutputOptions options;
    options.format = OutputFormat(ComboFormat->currentData().toInt());
    options.quality = SpinQuality->value();
    options.fit = FitMode(ComboFit->currentData().toInt());
    // This stays valid because the group is exclusive and a button is checked during construction.
    options.anchor = Anchor(AnchorButtons->checkedId());
    options.transparent = CheckTransparent->isChecked();
    options.keepFolders = CheckKeepFolders->isChecked();
    options.existing = ExistingFiles(ComboExisting->currentData().toInt());
    // In-place writing is asked for at each run, never remembered.
    options.strip = CheckStrip->isChecked();
    return options;
}

// Sets the controls without storing anything.
void Form1::ShowOutputOptions(const OutputOptions& options) {
    // AnchorButtons is blocked as well as its buttons, so its idToggled does not fire while the
    // anchor is set.
    const QList<QObject*> quiet{ComboFormat,      SpinQuality,   ComboFit,   AnchorButtons,
                                CheckTransparent, ComboExisting, CheckStrip, CheckKeepFolders};
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject* control : quiet)
        blockers.push_back(std::make_unique<QSignalBlocker>(control));
    SelectData(ComboFormat, int(options.format));
    SpinQuality->setValue(options.quality);
    SelectData(ComboFit, int(options.fit));
    // button() gives null for an id that no button has; the anchor checked before is then kept.
    if (QAbstractButton* anchor = AnchorButtons->button(int(options.anchor))) {
        anchor->setChecked(true);
        LabelAnchor->setBuddy(anchor);
    }
    CheckTransparent->setChecked(options.transparent);
    CheckKeepFolders->setChecked(options.keepFolders);
    SelectData(ComboExisting, int(options.existing));
    CheckStrip->setChecked(options.strip);
    // Releasing the blockers here lets later changes by the user be saved again; the blocked
    // signals did not update the enabled states, so those are set by hand below.
    blockers.clear();
    UpdateQualityEnabled();
    UpdateBackgroundEnabled();
    // m_previewDelay stays null until CreatePreview has run; starting it again postpones the
    // single-shot refresh.
    if (m_previewDelay)
        m_previewDelay->start();
}

// The stored options, each stored again the way the other settings are at
// start; a value that names no choice is replaced by the default.
void Form1::LoadOutputOptions() {
    // Stored values that name no choice fall back through SelectData, so reading the controls back
    // gives the values really shown, and those are what get stored.
    ShowOutputOptions(ReadOutputOptions(*m_env.settings));
    const OutputOptions shown = CurrentOutputOptions();
    for (OutputOptionSetting setting : kOutputOptionSettings)
        SaveOutputOption(*m_env.settings, shown, setting);
}

void Form1::OutputOption_Change(OutputOptionSetting setting) {
    // The whole option set is read, but only the named setting is written.
    SaveOutputOption(*m_env.settings, CurrentOutputOptions(), setting);
    if (setting == OutputOptionSetting::Format)
        UpdateQualityEnabled();
    if (setting == OutputOptionSetting::Transparent)
        UpdateBackgroundEnabled();
    if (setting == OutputOptionSetting::Anchor)
        LabelAnchor->setBuddy(AnchorButtons->checkedButton());
    if (m_previewDelay)
        m_previewDelay->start();
}

// A transparent canvas has no colour (JPEG and BMP get white), so the
// background colour is not chosen then; it is kept for when the box is
// cleared.
void Form1::UpdateBackgroundEnabled() {
    const bool coloured = !CheckTransparent->isChecked();
    Picture1->setEnabled(coloured);
    PushButton3->setEnabled(coloured);
}

void Form1::UpdateQualityEnabled() {
    // The quality controls follow the format combo box, and the quality value itself is kept while
    // they are disabled.
    const bool enabled = HasQuality(OutputFormat(ComboFormat->currentData().toInt()));
    LabelQuality->setEnabled(enabled);
    SpinQuality->setEnabled(enabled);
}

} // namespace kelvara

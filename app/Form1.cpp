/*
 * Builds the converter's main window and runs its start-up and close. CreateControls places each
 * control on the scroll area's content widget at twip coordinates and connects the buttons, radio
 * buttons and text boxes to their handlers. Form_Load then fills the controls from the settings
 * store, each step guarded so that a failure is reported and the later steps still run. Edits to
 * the size option and the three text boxes are saved to the settings as they happen. Closing stops
 * folder adds, measuring and any run, then shuts down the imaging library and ends the process.
 */
#include "app/Form1.h"
#include "app/Form1Measuring.h"
#include "app/Form1Run.h"

#include "app/ColorRef.h"
#include "app/ColorSwatch.h"
#include "app/NumberText.h"
#include "app/ProductInfo.h"
#include "app/ProgramFiles.h"
#include "app/ProgramIcon.h"
#include "app/ShortTitle.h"
#include "app/WindowPalette.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>

namespace kelvara {

namespace {

// These widths are in pixels, not twips; they are added to the twip-measured layout for the panes
// placed to its right.
constexpr int kPreviewPaneWidth = 336;
constexpr int kOptionsPaneWidth = 200;

// The layout is measured in twips, 15 to the pixel.
int Px(int twips) {
    // Rounds to the nearest pixel: 120 twips gives (120 + 7) / 15 = 8 px, 7800 gives 520, 22 gives
    // 1 and 23 gives 2.
    return (twips + 7) / 15;
}

void Place(QWidget* control, int left, int top, int width, int height) {
    control->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

const QString kListToolTip = QStringLiteral(
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.");

QTreeView* MakeListView(QWidget* parent, QAbstractItemModel* model) {
    auto* view = new QTreeView(parent);
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true); // keeps 100,000 rows cheap to lay out
    view->setAllColumnsShowFocus(true);
    // One whole row is selected at a time and editing is off, so rows change only through the
    // window's handlers, such as double-click removal.
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Columns keep the widths that Form_Load sets instead of stretching, so long names need the
    // horizontal scroll bar.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionsMovable(false);
    view->setToolTip(kListToolTip);
    QFont listFont(QStringLiteral("Arial"), 9);
    listFont.setBold(true);
    view->setFont(listFont);
    return view;
}

} // namespace

Form1::Form1(Form1Environment environment, QWidget* parent)
    : QWidget(parent), m_env(std::move(environment)), m_applicationTitle(kProductName) {
    CreateControls();
}

Form1::~Form1() {
    // Stops folder adds, measuring and the run, then waits for the global thread pool, so nothing
    // still works for the window while its members are destroyed.
    StopAddingAndMeasuring();
    StopMeasuringAndWait();
    StopRunAndWait();
    QThreadPool::globalInstance()->waitForDone();
}

void Form1::CreateControls() {
    setFont(QFont(QStringLiteral("Arial"), 8));
    setPalette(PinnedWindowPalette());
    setAutoFillBackground(true);
    // The layout's own area, plus the preview pane and the output options
    // to its right, in a scroll area for screens too small to show it whole.
    CreateScrollArea(QSize(Px(8040) + kPreviewPaneWidth + kOptionsPaneWidth, Px(9615)));

    ListView1 = MakeListView(m_content, &m_fileList);
    Place(ListView1, 120, 120, 7800, 1575);

    PushButton4 = new QPushButton(QStringLiteral("&Add Image File(s)"), m_content);
    Place(PushButton4, 120, 1800, 3840, 405);
    PushButton1 = new QPushButton(QStringLiteral("Add All Image Files In &Folder"), m_content);
    Place(PushButton1, 4080, 1800, 3840, 405);
    PushButton7 = new QPushButton(QStringLiteral("&Clear List"), m_content);
    Place(PushButton7, 120, 2310, 3840, 405);
    PushButton8 = new QPushButton(QStringLiteral("&Load Sample/Example Files"), m_content);
    Place(PushButton8, 4080, 2310, 3840, 405);

    Frame3 = new QGroupBox(QStringLiteral("Size &Options (In Pixels)"), m_content);
    Place(Frame3, 120, 2790, 7800, 3825);
    // A frame's children use the frame's own coordinates, so Option1 sits Px(180) = 12 px inside
    // Frame3's left edge.
    Option1 = new QRadioButton(QStringLiteral("Set Height and Width &Equal To"), Frame3);
    Place(Option1, 180, 300, 5235, 255);
    ListView2 = MakeListView(Frame3, &m_sizeList);
    Place(ListView2, 480, 600, 7080, 1455);
    Option2 = new QRadioButton(QStringLiteral("Set Height an&d Width"), Frame3);
    Place(Option2, 120, 2160, 2895, 255);
    Frame4 = new QGroupBox(Frame3);
    Place(Frame4, 480, 2400, 2715, 1200);
    Label8 = new QLabel(QStringLiteral("&Height:"), Frame4);
    Place(Label8, 180, 270, 585, 225);
    // This "100", like Text3's, holds only until Form_Load fills the box from the settings, whose
    // default is also "100".
    Text4 = new QLineEdit(QStringLiteral("100"), Frame4);
    Place(Text4, 960, 225, 960, 375);
    Label7 = new QLabel(QStringLiteral("&Width:"), Frame4);
    Place(Label7, 180, 765, 540, 225);
    Text3 = new QLineEdit(QStringLiteral("100"), Frame4);
    Place(Text3, 960, 720, 960, 375);

    Frame2 = new QGroupBox(QStringLiteral("&Background Color"), m_content);
    Place(Frame2, 120, 6690, 7800, 885);
    Picture1 = new ColorSwatch(Frame2);
    Place(Picture1, 240, 300, 3600, 405);
    // The swatch is black until Form_Load reads the stored "Color".
    SetSwatchColor(0);
    PushButton3 = new QPushButton(QStringLiteral("Chan&ge"), Frame2);
    Place(PushButton3, 3960, 300, 3600, 405);

    Frame1 = new QGroupBox(QStringLiteral("Save &Results To This Folder"), m_content);
    Place(Frame1, 120, 7650, 7800, 795);
    Text2 = new QLineEdit(Frame1);
    Place(Text2, 240, 300, 6660, 345);
    PushButton5 = new QPushButton(QStringLiteral("..."), Frame1);
    Place(PushButton5, 6960, 300, 600, 345);

    PushButton2 = new QPushButton(kStartCaption, m_content);
    Place(PushButton2, 120, 8565, 7800, 405);

    ProgressBar1 = new QProgressBar(m_content);
    Place(ProgressBar1, 120, 9090, 7800, 405);
    // The bar's range is 0 to 100; SetProgress truncates its value to an int for the bar.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    SetProgress(0, QStringLiteral("Progress Bar"));

    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(Option1, &QRadioButton::clicked, this, &Form1::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &Form1::Option2_Click);
    // textChanged fires on every keystroke, so each edit saves the box's text at once.
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Text3, &QLineEdit::textChanged, this, &Form1::Text3_Change);
    connect(Text4, &QLineEdit::textChanged, this, &Form1::Text4_Change);
    ConnectListEditing();
    ConnectPointerHandlers();
    CreatePreview();
    CreateAboutButton();
    CreateOutputOptions();
    SetUpAccessibility();
    SetUpKeyboard();
}

// ---------------------------------------------------------------- start-up

void Form1::Form_Load() {
    // The numbers are the ones reports show, and some are shared: the skin, the "Snapshot" test
    // and recording the samples all report as 108.
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("Form_Load")));
    SettingsStore& settings = *m_env.settings;

    const QString handPointerPath = m_env.programFolder + kHandPointerFile;
    // If the existence test itself fails, it counts as passed and the load is still tried. A
    // failed load leaves m_mouseIcon empty, so SetMousePointer falls back to the arrow for
    // PointerCustom.
    if (steps.test(102, [&] { return FileExists(handPointerPath); }))
        steps.step(104, [&] {
            m_mouseIcon = LoadPointerImage(handPointerPath,
                                           PointerScale(devicePixelRatioF(), DesktopPointerSize()));
        });
    steps.step(106, [&] { MaybeOpenHomePage(); });
    steps.step(108, [&] { ApplySkin(); });
    // Samples are recorded only while the "Snapshot" setting is empty or missing, or when reading
    // it fails.
    if (steps.test(108, [&] {
            return settings.GetSetting(QStringLiteral("Snapshot"), QString()).isEmpty();
        }))
        steps.step(108, [&] { RecordSampleFiles(); });

    steps.step(126, [&] { setWindowTitle(kProductName); });
    steps.step(126, [&] { setWindowIcon(ProgramIcon()); });
    steps.step(126, [&] { SetShortTitle(); });

    // Each width step comes after the step that adds its column, because columns exist only from
    // here on.
    steps.step(128,
               [&] { m_fileList.addColumn(QStringLiteral("Images: JPG, BMP, PNG, GIF, etc.")); });
    steps.step(130, [&] { ListView1->setColumnWidth(0, Px(7000)); });
    steps.step(132, [&] { m_sizeList.addColumn(QStringLiteral("Image")); });
    steps.step(134, [&] { m_sizeList.addColumn(QStringLiteral("Height")); });
    steps.step(136, [&] { m_sizeList.addColumn(QStringLiteral(" Width")); });
    steps.step(138, [&] { ListView2->setColumnWidth(0, Px(3500)); });
    steps.step(140, [&] { ListView2->setColumnWidth(1, Px(1500)); });
    steps.step(142, [&] { ListView2->setColumnWidth(2, Px(1500)); });

    // If the read fails, sizeOption stays 0. Neither radio button is checked and no click handler
    // runs, which is also what happens for a stored 3.
    qint16 sizeOption = 0;
    steps.step(
        144, [&] { sizeOption = ToInt16(settings.GetSetting(QStringLiteral("Size Option"), 1)); });
    if (steps.test(146, [&] { return sizeOption == 1; })) {
        // setChecked emits no clicked signal, so the click handler runs as a step of its own to
        // enable the right controls and save the option.
        steps.step(148, [&] { Option1->setChecked(true); });
        steps.step(150, [&] { Option1_Click(); });
    } else if (steps.test(152, [&] { return sizeOption == 2; })) {
        steps.step(154, [&] { Option2->setChecked(true); });
        steps.step(156, [&] { Option2_Click(); });
    }

    steps.step(158, [&] {
        // The default is computed even when a value is stored, so a desktopFolder that throws
        // reports step 158 and leaves Text2 untouched.
        const QString desktop = m_env.desktopFolder();
        // SetBoxText calls Text2_Change, which saves what the box now shows; the proposed desktop
        // folder is therefore stored on first start.
        SetBoxText(Text2, settings.GetSetting(QStringLiteral("Text2"), desktop),
                   &Form1::Text2_Change);
    });
    steps.step(160, [&] {
        SetBoxText(Text3, settings.GetSetting(QStringLiteral("Text3"), QStringLiteral("100")),
                   &Form1::Text3_Change);
    });
    steps.step(162, [&] {
        SetBoxText(Text4, settings.GetSetting(QStringLiteral("Text4"), QStringLiteral("100")),
                   &Form1::Text4_Change);
    });
    steps.step(164, [&] {
        const qint32 color = ToInt32(settings.GetSetting(QStringLiteral("Color"), 0));
        // Any stored value outside 0 to 16777215, such as -1 or 16777216, is reported, and the
        // swatch stays black.
        if (color < 0 || color > 0xFFFFFF)
            throw StepFailure(QStringLiteral("Invalid property value"));
        SetSwatchColor(quint32(color));
    });
    // The output options came later than the steps; a bad stored value
    // gives the default and no report.
    LoadOutputOptions();
    // 166 to 172 set the pixel scale of the window and its drawing surfaces;
    // Qt measures in pixels already.

    bool imagingStarted = false;
    // A step that throws also leaves imagingStarted false, so the failure notice follows.
    steps.step(174, [&] { imagingStarted = m_env.startImaging(); });
    if (imagingStarted)
        return;
    steps.step(176, [&] {
        m_env.dialogs->notice(QStringLiteral("GDI+ Initialisation Failed."), m_applicationTitle);
        m_gdiPlusFailed = true;
    });
}

void Form1::MaybeOpenHomePage() {
    // randomUnit gives [0, 1), so the draw runs from 1 to 100. It equals 7 only for values in
    // [0.06, 0.07), about one start in a hundred.
    const int draw = int(m_env.randomUnit() * 100) + 1;
    if (draw == 7)
        m_env.dialogs->openUrl(QUrl(kHomePageUrl));
}

void Form1::ApplySkin() {
    const QString skinPath = m_env.programFolder + kSkinFile;
    // Without a skin file the window keeps its own palette and sets no style sheet.
    if (!QFileInfo(skinPath).isFile())
        return;
    // The button face of the window's own palette: under a dark theme the
    // theme's would put the window's black text on a dark face.
    const QColor buttonFace = palette().color(QPalette::Button);
    const QList<QWidget*> recoloured{
        this,        Frame1,       Frame2,           Frame3,          Frame4,
        Option1,     Option2,      Label7,           Label8,          FrameOutputOptions,
        LabelFormat, LabelQuality, LabelFit,         LabelAnchor,     LabelExisting,
        AnchorGrid,  CheckStrip,   CheckKeepFolders, CheckTransparent};
    for (QWidget* control : recoloured) {
        QPalette recolour = control->palette();
        recolour.setColor(QPalette::Window, buttonFace);
        control->setPalette(recolour);
        // Without auto-fill a widget does not paint its palette's window colour, so the
        // recolouring would not show.
        control->setAutoFillBackground(true);
    }
    QFile skin(skinPath);
    // The palettes were changed before this open, so a skin that cannot be read still leaves them
    // recoloured; the failure is reported as step 108.
    if (!skin.open(QIODevice::ReadOnly))
        throw StepFailure(QStringLiteral("Cannot read the skin file: ") + skin.errorString());
    // The style sheet set on the window reaches every child control.
    setStyleSheet(QString::fromUtf8(skin.readAll()));
}

void Form1::SetShortTitle() {
    m_applicationTitle = ShortTitle(kProductName);
}

void Form1::SetBoxText(QLineEdit* box, const QString& text, void (Form1::*changeHandler)()) {
    // Filling a box from code stores its value again, even when the text
    // does not change, the same as typing would.
    {
        // The blocker stops textChanged from calling the handler as well, so each fill saves
        // exactly once.
        const QSignalBlocker quiet(box);
        box->setText(text);
    }
    (this->*changeHandler)();
}

// ---------------------------------------------------------------- close

void Form1::closeEvent(QCloseEvent* event) {
    // The question is asked only while a run exists; without one the window closes straight away.
    if (m_run) {
        m_closeQuestionOpen = true;
        bool stop = m_env.dialogs->askYesNo(
            QStringLiteral("Files are still being converted. Stop after the files in progress "
                           "and close?"),
            m_applicationTitle);
        m_closeQuestionOpen = false;
        stop = stop || !m_run; // a run that ended meanwhile closed the question
        if (!stop) {
            // Ignoring the event keeps the window open and lets the run go on.
            event->ignore();
            return;
        }
    }
    // A folder add or measuring in progress ends at once; nothing reads a
    // picture once the imaging library is shut down.
    m_closing = true;
    // The destructor calls these three stops again, so each must be harmless when there is nothing
    // left to stop.
    StopAddingAndMeasuring();
    StopMeasuringAndWait();
    StopRunAndWait();
    Form_QueryUnload();
    event->accept();
    // Form_Unload comes after accept, so endProcess is the last thing a close does.
    Form_Unload();
}

void Form1::Form_QueryUnload() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("Form_QueryUnload")));
    steps.step(100, [&] {
        // Waiting comes first so that nothing on the global pool is still working when the imaging
        // library stops. stopImaging and endProcess are optional and skipped when unset.
        QThreadPool::globalInstance()->waitForDone(); // previews still composing
        if (m_env.stopImaging)
            m_env.stopImaging();
    });
}

void Form1::Form_Unload() {
    if (m_env.endProcess)
        m_env.endProcess();
}

// ---------------------------------------------------------------- settings

void Form1::Option1_Click() {
    m_env.settings->SaveSetting(QStringLiteral("Size Option"), QStringLiteral("1"));
    // Option1 uses the measured size list; the height and width boxes serve only Option2.
    ListView2->setEnabled(true);
    Text3->setEnabled(false);
    Text4->setEnabled(false);
}

void Form1::Option2_Click() {
    ListView2->setEnabled(false);
    Text3->setEnabled(true);
    Text4->setEnabled(true);
    m_env.settings->SaveSetting(QStringLiteral("Size Option"), QStringLiteral("2"));
}

void Form1::Text2_Change() {
    // Called on each keystroke and by SetBoxText, so the setting always holds the box's current
    // text, an empty one included.
    m_env.settings->SaveSetting(QStringLiteral("Text2"), Text2->text());
}

void Form1::Text3_Change() {
    m_env.settings->SaveSetting(QStringLiteral("Text3"), Text3->text());
}

void Form1::Text4_Change() {
    m_env.settings->SaveSetting(QStringLiteral("Text4"), Text4->text());
}

// ---------------------------------------------------------------- state

void Form1::SetSwatchColor(quint32 colorRef) {
    // The field is set before RefreshPreview runs, so anything read through BackColor already has
    // the new colour. For example, 255 makes the swatch pure red.
    m_swatchColor = colorRef;
    RefreshPreview();
    Picture1->setColor(QColorFromColorRef(colorRef));
}

void Form1::SetMousePointer(int code) {
    // Any code is stored as given. Codes other than 11 and 99, such as 0 or 1, show the arrow.
    m_mousePointer = code;
    switch (code) {
    case PointerHourglass:
        setCursor(Qt::WaitCursor);
        break;
    case PointerCustom:
        if (HasMouseIcon())
            setCursor(m_mouseIcon);
        else
            setCursor(Qt::ArrowCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void Form1::SetProgress(double value, const QString& text) {
    m_progressValue = value;
    // Only the bar gets the truncated value: 42.9 shows as 42, while m_progressValue and the
    // signal keep 42.9.
    ProgressBar1->setValue(int(value));
    // The text becomes the bar's whole format, so the bar shows this text instead of a percentage.
    ProgressBar1->setFormat(text);
    ProgressBar1->setAccessibleDescription(text);
    Q_EMIT progressChanged(value, text);
}

// ---------------------------------------------------------------- file list

// The size list gets a row for every file row at once, so row i of both
// lists always speaks of the same file; FillSizeList measures it later.
void Form1::AddListRow(const QString& path) {
    // A single file added this way carries no source folder.
    AddListRows({path});
}

void Form1::AddListRows(const QStringList& paths, const QString& sourceFolder) {
    // Only the file list keeps the source folder; the size list gets the bare paths.
    m_fileList.append(paths, sourceFolder);
    m_sizeList.append(paths);
}

std::vector<OutputRow> Form1::FileRows() const {
    // Rows come in list order. Rows added without a folder carry an empty source folder.
    std::vector<OutputRow> rows;
    rows.reserve(size_t(m_fileList.count()));
    for (int row = 0; row < m_fileList.count(); ++row)
        rows.push_back(OutputRow{m_fileList.text(row), m_fileList.sourceFolder(row)});
    return rows;
}

} // namespace kelvara

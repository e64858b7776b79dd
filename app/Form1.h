#pragma once

#include "app/ColorSwatch.h"
#include "app/ErrorReport.h"
#include "app/OutputOptionSettings.h"
#include "app/SettingsStore.h"
#include "app/UserDialogs.h"
#include "convert/OutputPlan.h"
#include "convert/PictureConversion.h"
#include "folders/FolderTreeFiles.h"
#include "filelist/FileListModel.h"
#include "filelist/SizeListModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThreadPool>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvara {

// What the window needs from the world around it. main() fills it with the
// real things; the tests with stand-ins.
struct Form1Environment {
    UserDialogs* dialogs = nullptr;
    SettingsStore* settings = nullptr;
    // The folder that holds the executable and the files shipped beside it.
    QString programFolder;
    // A number in [0, 1) for the occasional home-page visit.
    std::function<double()> randomUnit;
    // The output folder proposed at first start; throws when none can be named.
    std::function<QString()> desktopFolder;
    // Starting and stopping the imaging library.
    std::function<bool()> startImaging;
    std::function<void()> stopImaging;
    // Ending the process once the window has closed.
    std::function<void()> endProcess;
};

// Pointer codes of the window.
enum PointerCode {
    PointerDefault = 0,
    PointerArrow = 1,
    PointerHourglass = 11,
    PointerCustom = 99
};

// The caption of "Start Converting" while no run works, and while one does.
inline const QString kStartCaption = QStringLiteral("&Start Converting");
inline const QString kStopCaption = QStringLiteral("&Stop");

class Form1 : public QWidget {
    Q_OBJECT
public:
    explicit Form1(Form1Environment environment, QWidget* parent = nullptr);
    ~Form1() override;

    // Sizes the window to its content, or to the screen's available area
    // with scroll bars when the content does not fit, and keeps it there.
    void FitToScreen();
    QSize ContentSize() const;
    QScrollArea* ScrollArea() const { return m_scroller; }

    // Start-up and close.
    void Form_Load();
    void Form_QueryUnload();
    void Form_Unload();

    // Settings written while the user edits.
    void Option1_Click();
    void Option2_Click();
    void Text2_Change();
    void Text3_Change();
    void Text4_Change();

    // The file list and the commands that fill it.
    void AddListRow(const QString& path);
    // Rows found by walking `sourceFolder` (a folder add, a dropped folder)
    // remember it, so a run that keeps the folder tree places them below it.
    void AddListRows(const QStringList& paths, const QString& sourceFolder = QString());
    // The rows as a run and the preview plan them: each path with its
    // source folder.
    std::vector<OutputRow> FileRows() const;
    // Where the failures of a measuring round are reported: the calling
    // handler's location text and step.
    struct ReportPlace {
        QString location;
        int line = 0;
    };
    void FillSizeList(const std::optional<ReportPlace>& reportAt = std::nullopt);
    // Measuring is in progress, or a measuring thread still reads a picture.
    bool IsMeasuring() const {
        return m_measuring != nullptr || m_measuringThreads.activeThreadCount() > 0;
    }
    void PushButton4_Click();
    void PushButton1_Click();

    // Drops onto the file list.
    bool ListView1_OLEDragOver(const QMimeData* data) const;
    void ListView1_OLEDragDrop(const QMimeData* data);
    void AddFilesAndFolders(const QStringList& items);

    // Editing the file list.
    void ListView1_KeyDown(int keyCode);
    bool ListView1_MoveKey(const QKeyEvent* press);
    void ListView1_DblClick();
    void PushButton7_Click();
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(const QPoint& position);
    void ListView1_MouseUp();

    // Sample files.
    void RecordSampleFiles();
    void LoadSampleFiles();
    bool IsInList(const QString& text) const;
    void PushButton8_Click();

    // Output folder and background colour.
    QString BrowseForFolder(const QString& prompt, const QString& startFolder);
    void PushButton5_Click();
    void PushButton3_Click();

    // The conversion run.
    void PushButton2_Click();
    bool IsRunning() const { return m_run != nullptr; }

    // Long operations (a run, a folder add) count themselves busy; the
    // hourglass shows while any is.
    void BeginBusy();
    void EndBusy();
    bool IsBusy() const { return m_busyCount > 0; }

    int MousePointer() const { return m_mousePointer; }
    void SetMousePointer(int code);
    bool HasMouseIcon() const { return !m_mouseIcon.pixmap().isNull(); }
    const QString& ApplicationTitle() const { return m_applicationTitle; }
    bool GdiPlusFailed() const { return m_gdiPlusFailed; }
    quint32 BackColor() const { return m_swatchColor; }
    void SetSwatchColor(quint32 colorRef);
    double ProgressValue() const { return m_progressValue; }
    QString ProgressText() const { return ProgressBar1->format(); }
    int ListPointer() const { return m_listPointer; }

    FileListModel& fileList() { return m_fileList; }
    SizeListModel& sizeList() { return m_sizeList; }

    // Controls, under the names the handlers use.
    QTreeView* ListView1;
    QPushButton* PushButton4;
    QPushButton* PushButton1;
    QPushButton* PushButton7;
    QPushButton* PushButton8;
    QGroupBox* Frame3;
    QRadioButton* Option1;
    QTreeView* ListView2;
    QRadioButton* Option2;
    QGroupBox* Frame4;
    QLabel* Label8;
    QLineEdit* Text4;
    QLabel* Label7;
    QLineEdit* Text3;
    QGroupBox* Frame2;
    ColorSwatch* Picture1;
    QPushButton* PushButton3;
    QGroupBox* Frame1;
    QLineEdit* Text2;
    QPushButton* PushButton5;
    QPushButton* PushButton2;
    QProgressBar* ProgressBar1;

    // The preview, to the right of the controls above.
    QGroupBox* FramePreview;
    QLabel* PreviewPicture;
    QLabel* PreviewCaption;
    QPushButton* PushButtonAbout;

    // The output options, to the right of the preview.
    QGroupBox* FrameOutputOptions;
    QLabel* LabelFormat;
    QComboBox* ComboFormat;
    QLabel* LabelQuality;
    QSpinBox* SpinQuality;
    QLabel* LabelFit;
    QComboBox* ComboFit;
    QLabel* LabelAnchor;
    QWidget* AnchorGrid;
    QButtonGroup* AnchorButtons; // one checkable button per Anchor, its id the value
    QCheckBox* CheckTransparent;
    QCheckBox* CheckKeepFolders;
    QLabel* LabelExisting;
    QComboBox* ComboExisting;
    QCheckBox* CheckStrip;

    // What the panel shows: the options every job of a run, and the
    // preview, are made with.
    OutputOptions CurrentOutputOptions() const;
    void ShowOutputOptions(const OutputOptions& options);
    void OutputOption_Change(OutputOptionSetting setting);

    // What the preview shows now: the composed canvas, scaled to fit (null
    // while there is nothing to show).
    const QImage& PreviewImage() const { return m_previewImage; }
    void RefreshPreview();

Q_SIGNALS:
    void progressChanged(double value, const QString& text);
    void previewReady();
    void runFinished();
    void measuringFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void CreateScrollArea(const QSize& contentSize);
    void SetUpAccessibility();
    void CreateAboutButton();
    void ShowAbout();
    void SetUpKeyboard();
    void MaybeOpenHomePage();
    void ApplySkin();
    void SetShortTitle();
    void SetBoxText(QLineEdit* box, const QString& text, void (Form1::*changeHandler)());
    void SetProgress(double value, const QString& text);
    bool SizeListSelectionUsable() const;
    std::optional<OutputPlan> PlanRun(JobSettings settings);
    void StartRun(std::vector<ConversionJob> jobs, QStringList refused, size_t rowCount);
    void OnRunResult(size_t index, const ConversionResult& result);
    void DrainRunResults();
    void OnRunEnded();
    void StopRunAndWait();
    void ConnectListEditing();
    void ConnectPointerHandlers();
    void RemoveFileRow(int row);
    int SelectedFileRow() const;
    struct Measuring;
    void OnMeasured(Measuring* round, int index);
    void OnMeasuringFinished(Measuring* round);
    void StopMeasuring();
    void StopMeasuringAndWait();
    void UpdateStopButton();
    bool StopAddingAndMeasuring();
    void SetListPointer(int code);
    void PointerMoved(QWidget* surface, QMouseEvent* event);
    struct FolderAddProgress {
        int folders = 0;
        int pictures = 0;
    };
    FolderTreeAccess FolderTreeForWindow(FolderAddProgress* progress = nullptr);
    void CreatePreview();
    void ShowPreview(int generation, const QImage& image, const QString& caption, qreal ratio,
                     bool transparent);
    void CreateOutputOptions();
    void LoadOutputOptions();
    void UpdateBackgroundEnabled();
    void UpdateQualityEnabled();
    void ShowPreviewText(const QString& caption);

    Form1Environment m_env;
    // Every control lives on m_content, which the scroll area shows whole
    // when the screen has room for it.
    QScrollArea* m_scroller = nullptr;
    QWidget* m_content = nullptr;
    bool m_screenWatched = false;
    FileListModel m_fileList;
    SizeListModel m_sizeList;

    bool m_gdiPlusFailed = false;
    int m_mousePointer = PointerDefault;
    QCursor m_mouseIcon;
    QString m_applicationTitle;
    quint32 m_swatchColor = 0;
    double m_progressValue = 0;
    int m_busyCount = 0;

    // Drag-reordering of the file list.
    bool m_mouseIsDown = false;
    QPersistentModelIndex m_dragItem;
    int m_listPointer = PointerDefault;
    QCursor m_dragPointer;
    bool m_dragPointerLoaded = false;

    QImage m_previewImage;
    int m_previewGeneration = 0;
    QTimer* m_previewDelay = nullptr;

    // The run in progress, if any.
    struct Run;
    std::unique_ptr<Run> m_run;
    QElapsedTimer m_runStartedAt;
    // The question at close is open, waiting for the user.
    bool m_closeQuestionOpen = false;
    // The window is closing: whatever is still in progress ends quietly.
    bool m_closing = false;

    // Folder adds in progress, and whether the user asked them to stop.
    int m_folderAdds = 0;
    bool m_stopFolderAdds = false;

    // The measuring round in progress, if any, and the threads it reads on.
    QThreadPool m_measuringThreads;
    std::unique_ptr<Measuring> m_measuring;
};

} // namespace kelvara

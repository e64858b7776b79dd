#include "app/Form1.h"

#include "app/ProgramFiles.h"
#include "folders/FolderTreeFiles.h"
#include "folders/PathTests.h"
#include "folders/SubfolderWalk.h"

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace kelvara {

void Form1::ConnectListEditing() {
    ListView1->setDragEnabled(false); // rows never leave the list as drag data
    ListView1->setAcceptDrops(true);
    ListView1->viewport()->setAcceptDrops(true);
    ListView1->viewport()->setMouseTracking(true);
    ListView1->installEventFilter(this);
    ListView1->viewport()->installEventFilter(this);
    connect(ListView1, &QAbstractItemView::pressed, this, &Form1::ListView1_ItemClick);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    connect(PushButton8, &QPushButton::clicked, this, &Form1::PushButton8_Click);
}

void Form1::ConnectPointerHandlers() {
    const QList<QWidget*> watched{
        this,        m_content,   PushButton1, PushButton2,          PushButton3,
        PushButton4, PushButton5, PushButton7, PushButton8,          Frame1,
        Frame2,      Frame3,      Frame4,      ListView2->viewport()};
    for (QWidget* control : watched) {
        control->setMouseTracking(true);
        if (control != this)
            control->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    QWidget* listSurface = ListView1->viewport();
    if (watched == ListView1 && event->type() == QEvent::KeyPress) {
        if (ListView1_MoveKey(static_cast<QKeyEvent*>(event)))
            return true;
        const int key = static_cast<QKeyEvent*>(event)->key();
        ListView1_KeyDown(key);
        return key == Qt::Key_Delete;
    }
    if (watched == listSurface) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            if (ListView1_OLEDragOver(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!ListView1_OLEDragOver(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            ListView1_OLEDragDrop(drop->mimeData());
            return true;
        }
        case QEvent::MouseButtonPress:
            ListView1_MouseDown();
            return false; // the list selects the row; its pressed() signal follows
        case QEvent::MouseMove: {
            auto* move = static_cast<QMouseEvent*>(event);
            // A release the list never saw (a dialog opened meanwhile, or
            // the button came up outside the window) ends the drag here.
            if (m_mouseIsDown && move->buttons() == Qt::NoButton)
                ListView1_MouseUp();
            ListView1_MouseMove(move->position().toPoint());
            return m_mouseIsDown; // while dragging a row, the list must not extend its selection
        }
        case QEvent::MouseButtonRelease:
            ListView1_MouseUp();
            return false;
        case QEvent::MouseButtonDblClick:
            ListView1_DblClick();
            return true;
        default:
            return false;
        }
    }
    if (event->type() == QEvent::MouseMove)
        PointerMoved(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

// A dialog that opens while a row is held takes the button's release: the
// drag ends here, so the rows stay put when the mouse moves afterwards.
bool Form1::event(QEvent* event) {
    if (event->type() == QEvent::WindowBlocked && m_mouseIsDown)
        ListView1_MouseUp();
    return QWidget::event(event);
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    PointerMoved(this, event);
    QWidget::mouseMoveEvent(event);
}

// The hand over the push buttons, the arrow over the window, the frames and
// the size list; a long operation's hourglass stays. A move over a control
// without a pointer of its own (a text box, a label) reaches its frame too,
// and is left alone there, so the pointer stays what it was.
void Form1::PointerMoved(QWidget* surface, QMouseEvent* event) {
    if (IsBusy())
        return;
    const bool overButton = qobject_cast<QPushButton*>(surface) != nullptr;
    if (!overButton && surface->childAt(event->position().toPoint()) != nullptr)
        return;
    SetMousePointer(overButton ? PointerCustom : PointerDefault);
}

// ---------------------------------------------------------------- drops

namespace {

// The path of a dropped file URL on this machine: "file:///p" and
// "file://localhost/p" alike. Empty for anything else (another host, another scheme).
QString LocalPathOf(const QUrl& url) {
    if (!url.isLocalFile())
        return {};
    const QString host = url.host();
    if (host.isEmpty())
        return url.toLocalFile();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
        return {};
    QUrl onThisMachine(url);
    onThisMachine.setHost(QString());
    return onThisMachine.toLocalFile();
}

} // namespace

bool Form1::ListView1_OLEDragOver(const QMimeData* data) const {
    if (!data || !data->hasUrls())
        return false;
    for (const QUrl& url : data->urls())
        if (!LocalPathOf(url).isEmpty())
            return true;
    return false;
}

void Form1::ListView1_OLEDragDrop(const QMimeData* data) {
    if (!ListView1_OLEDragOver(data))
        return;
    QStringList items;
    for (const QUrl& url : data->urls())
        if (const QString item = LocalPathOf(url); !item.isEmpty())
            items.append(item);
    AddFilesAndFolders(items);
}

// A dropped file, or one named on the command line, is added as it is; a
// folder adds the pictures in it and its subfolders.
void Form1::AddFilesAndFolders(const QStringList& items) {
    const FolderTreeAccess folderTree = FolderTreeForWindow();
    for (const QString& item : items) {
        // A drop traps nothing of its own: an entry that fails is skipped
        // and the others are still added.
        try {
            if (FolderExists(item))
                AddListRows(CollectFilesInDroppedFolder(item, folderTree), item);
            else
                AddListRow(item);
        } catch (const std::exception&) {
        }
    }
    // Dropped files are taken whatever they are; one that is no picture
    // keeps empty sizes, and the run reports it.
    FillSizeList();
}

// ---------------------------------------------------------------- editing

int Form1::SelectedFileRow() const {
    const QModelIndexList selected = ListView1->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void Form1::RemoveFileRow(int row) {
    m_fileList.removeAt(row);
    m_sizeList.removeAt(row);
}

void Form1::ListView1_KeyDown(int keyCode) {
    if (keyCode != Qt::Key_Delete)
        return;
    ListView1_DblClick();
}

void Form1::ListView1_DblClick() {
    if (IsBusy())
        return;
    const int row = SelectedFileRow();
    if (m_fileList.count() == 0 || row < 0)
        return;
    RemoveFileRow(row);
}

void Form1::PushButton7_Click() {
    GuardedSteps steps(*m_env.dialogs, FormLocation(QStringLiteral("PushButton7_Click")));
    steps.step(100, [&] {
        if (IsBusy())
            return;
        m_fileList.clear();
        m_sizeList.clear();
    });
}

void Form1::SetListPointer(int code) {
    m_listPointer = code;
    if (code == PointerCustom) {
        if (!m_dragPointerLoaded) {
            // A missing or broken drag pointer leaves the arrow.
            m_dragPointerLoaded = true;
            try {
                m_dragPointer =
                    LoadPointerImage(m_env.programFolder + kDragPointerFile,
                                     PointerScale(devicePixelRatioF(), DesktopPointerSize()));
            } catch (const std::exception&) {
                m_dragPointer = QCursor(Qt::ArrowCursor);
            }
        }
        ListView1->viewport()->setCursor(m_dragPointer);
    } else {
        ListView1->viewport()->setCursor(Qt::ArrowCursor);
    }
}

void Form1::ListView1_MouseDown() {
    m_mouseIsDown = true;
}

void Form1::ListView1_ItemClick() {
    SetListPointer(PointerCustom);
    const int row = SelectedFileRow();
    m_dragItem =
        row < 0 ? QPersistentModelIndex() : QPersistentModelIndex(m_fileList.index(row, 0));
}

void Form1::ListView1_MouseMove(const QPoint& position) {
    if (!IsBusy())
        SetMousePointer(PointerDefault);
    if (!m_mouseIsDown)
        return;
    const QModelIndex hoverItem = ListView1->indexAt(position);
    if (hoverItem.isValid() && m_dragItem.isValid()) {
        const int dragRow = m_dragItem.row();
        const int hoverRow = hoverItem.row();
        // Only texts move: the dragged path travels one row per swap, and
        // a row holding the same path is passed over.
        if (m_fileList.text(dragRow) != m_fileList.text(hoverRow)) {
            m_fileList.swap(dragRow, hoverRow);
            m_sizeList.swap(dragRow, hoverRow);
            // The keyboard goes on from the dragged row too.
            ListView1->selectionModel()->setCurrentIndex(m_fileList.index(hoverRow, 0),
                                                         QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
            m_dragItem = QPersistentModelIndex(m_fileList.index(hoverRow, 0));
            // Near the top or bottom edge of the list, bring the next row
            // into view so the drag can go on past what is shown.
            const int edge = std::max(8, ListView1->sizeHintForRow(0));
            if (position.y() < edge && hoverRow > 0)
                ListView1->scrollTo(m_fileList.index(hoverRow - 1, 0));
            else if (position.y() > ListView1->viewport()->height() - edge &&
                     hoverRow + 1 < m_fileList.count())
                ListView1->scrollTo(m_fileList.index(hoverRow + 1, 0));
        }
    }
}

void Form1::ListView1_MouseUp() {
    m_mouseIsDown = false;
    SetListPointer(PointerArrow);
}

} // namespace kelvara

#include "app/Form1.h"
#include "app/Form1Run.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QShortcut>

namespace kelvara {

void Form1::SetUpKeyboard() {
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(true);

    auto shortcut = [this](const QKeySequence& keys, auto action) {
        auto* made = new QShortcut(keys, this);
        connect(made, &QShortcut::activated, this, action);
    };
    auto start = [this] {
        if (!IsRunning() && PushButton2->isEnabled())
            PushButton2->click();
    };
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), start);
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), start);
    // Esc does what "Stop" does: ends a folder add or measuring early, or
    // asks a run to stop once the files in progress are complete.
    shortcut(QKeySequence(Qt::Key_Escape), [this] {
        if (StopAddingAndMeasuring() || !m_run || m_run->stopRequested)
            return;
        m_run->stopRequested = true;
        UpdateStopButton();
    });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });

    // The focus starts on the first command rather than on an empty list
    // that shows no marker; showEvent marks it as if reached with Tab.
    PushButton4->setFocus(Qt::OtherFocusReason);
}

// Ctrl+Up and Ctrl+Down move the selected file row, and its size row with it.
bool Form1::ListView1_MoveKey(const QKeyEvent* press) {
    if (press->modifiers() != Qt::ControlModifier ||
        (press->key() != Qt::Key_Up && press->key() != Qt::Key_Down))
        return false;
    const int row = SelectedFileRow();
    const int target = row + (press->key() == Qt::Key_Up ? -1 : 1);
    if (row < 0 || target < 0 || target >= m_fileList.count())
        return true;
    m_fileList.swap(row, target);
    m_sizeList.swap(row, target);
    const QModelIndex moved = m_fileList.index(target, 0);
    ListView1->selectionModel()->setCurrentIndex(moved, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    ListView1->scrollTo(moved);
    return true;
}

} // namespace kelvara

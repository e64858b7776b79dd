#include "app/Form1.h"

#include "app/ColorRef.h"
#include "app/NumberText.h"
#include "convert/CanvasPreview.h"

#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

namespace kelvara {

namespace {

// The area the scaled canvas may take inside the pane.
const QSize kPreviewArea(304, 540);

} // namespace

void Form1::CreatePreview() {
    FramePreview = new QGroupBox(QStringLiteral("Preview"), m_content);
    FramePreview->setGeometry(536, 2, 320, 631);
    PreviewPicture = new QLabel(FramePreview);
    PreviewPicture->setGeometry(8, 20, kPreviewArea.width(), kPreviewArea.height());
    PreviewPicture->setAlignment(Qt::AlignCenter);
    PreviewPicture->setAutoFillBackground(true);
    QPalette pane = PreviewPicture->palette();
    pane.setColor(QPalette::Window, QColor(0xd8, 0xd8, 0xd8));
    PreviewPicture->setPalette(pane);
    PreviewCaption = new QLabel(FramePreview);
    PreviewCaption->setGeometry(8, 566, 276, 58); // the About button to its right
    PreviewCaption->setWordWrap(true);
    PreviewCaption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    // Typing a size or moving through the list asks for many previews in a
    // row; only the last one is computed.
    m_previewDelay = new QTimer(this);
    m_previewDelay->setSingleShot(true);
    m_previewDelay->setInterval(60);
    connect(m_previewDelay, &QTimer::timeout, this, &Form1::RefreshPreview);
    auto later = [this] { m_previewDelay->start(); };
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this, later);
    connect(ListView2->selectionModel(), &QItemSelectionModel::selectionChanged, this, later);
    connect(&m_sizeList, &QAbstractItemModel::dataChanged, this, later);
    connect(Text3, &QLineEdit::textChanged, this, later);
    connect(Text4, &QLineEdit::textChanged, this, later);
    connect(Option1, &QRadioButton::toggled, this, later);
    connect(Option2, &QRadioButton::toggled, this, later);
    ShowPreviewText(QStringLiteral("Select a file in the list to see it as it will be written."));
}

void Form1::ShowPreviewText(const QString& caption) {
    ++m_previewGeneration; // anything still being computed is out of date
    m_previewImage = QImage();
    PreviewPicture->clear();
    PreviewCaption->setText(caption);
}

// Composes the selected file with the current size option, size and colour,
// off the window's thread, exactly as a run would write it.
void Form1::RefreshPreview() {
    if (!m_previewDelay || m_closing)
        return; // still building the window, or closing it
    const QModelIndexList selectedFiles = ListView1->selectionModel()->selectedRows();
    if (selectedFiles.isEmpty()) {
        ShowPreviewText(
            QStringLiteral("Select a file in the list to see it as it will be written."));
        return;
    }
    if (m_gdiPlusFailed) {
        ShowPreviewText(QStringLiteral("No preview: the imaging library did not start."));
        return;
    }
    // The job a run would make for this file, so the preview shows what
    // the run writes.
    const int fileRow = selectedFiles.first().row();
    const OutputRow row{m_fileList.text(fileRow), m_fileList.sourceFolder(fileRow)};
    JobSettings settings;
    settings.outputFolder = Text2->text();
    settings.background = RgbFromColorRef(m_swatchColor);
    settings.options = CurrentOutputOptions();
    try {
        if (Option1->isChecked()) {
            const QModelIndexList selectedSize = ListView2->selectionModel()->selectedRows();
            if (selectedSize.isEmpty()) {
                ShowPreviewText(QStringLiteral("Pick the size in the list below the option."));
                return;
            }
            const SizeRow& size = m_sizeList.row(selectedSize.first().row());
            if (!size.measured) {
                ShowPreviewText(QStringLiteral("The chosen picture is still being measured."));
                return;
            }
            if (size.heightText.isEmpty()) {
                ShowPreviewText(
                    QStringLiteral("The picture chosen for the size could not be measured."));
                return;
            }
            settings.targetHeight = ToInt32(size.heightText);
            settings.targetWidth = ToInt32(size.widthText);
        } else if (Option2->isChecked()) {
            settings.targetHeight = ToInt32(Text4->text());
            settings.targetWidth = ToInt32(Text3->text());
        } else {
            ShowPreviewText(QStringLiteral("Choose a size option."));
            return;
        }
    } catch (const StepFailure&) {
        ShowPreviewText(QStringLiteral("The width and height must be whole numbers."));
        return;
    }
    const ConversionJob job = JobForRow(row, settings);
    const bool transparent = job.options.transparent;

    const int generation = ++m_previewGeneration;
    PreviewCaption->setText(QStringLiteral("Composing…"));
    // Composed for the screen's pixels, not the layout's: at a scale of 2
    // the pane has twice the pixels each way, and a canvas that fits them
    // is shown whole and sharp.
    const qreal ratio = PreviewPicture->devicePixelRatioF();
    const QSize area = (QSizeF(kPreviewArea) * ratio).toSize();
    QPointer<Form1> self(this);
    QThreadPool::globalInstance()->start([self, job, generation, area, ratio, transparent] {
        const CanvasPreview preview = PreviewCanvas(job, area);
        const QString caption =
            preview.ok
                ? QStringLiteral("%1 × %2 pixels%3")
                      .arg(job.targetWidth)
                      .arg(job.targetHeight)
                      .arg(preview.image.width() < job.targetWidth
                               ? QStringLiteral(", shown at %1%")
                                     .arg(qRound(100.0 * preview.image.width() / job.targetWidth))
                               : QString())
                : QStringLiteral("Not written: ") + preview.message;
        const QImage image = preview.image;
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, image, caption, ratio, transparent] {
                if (self)
                    self->ShowPreview(generation, image, caption, ratio, transparent);
            },
            Qt::QueuedConnection);
    });
}

void Form1::ShowPreview(int generation, const QImage& image, const QString& caption, qreal ratio,
                        bool transparent) {
    if (generation != m_previewGeneration)
        return;
    m_previewImage = image;
    PreviewCaption->setText(caption);
    if (image.isNull()) {
        PreviewPicture->clear();
    } else {
        // A thin frame marks the canvas edge, whatever its colour.
        const int border = std::max(1, qRound(ratio));
        QPixmap framed(image.width() + 2 * border, image.height() + 2 * border);
        framed.fill(QColor(0x40, 0x40, 0x40));
        QPainter painter(&framed);
        if (transparent) {
            // The usual checkerboard shows where the canvas lets through
            // what lies behind it.
            const int square = std::max(1, qRound(6 * ratio));
            const QRect canvas(border, border, image.width(), image.height());
            painter.fillRect(canvas, QColor(0xff, 0xff, 0xff));
            for (int y = 0; y < image.height(); y += square)
                for (int x = (y / square) % 2 * square; x < image.width(); x += 2 * square)
                    painter.fillRect(
                        QRect(border + x, border + y, square, square).intersected(canvas),
                        QColor(0xcc, 0xcc, 0xcc));
        }
        painter.drawImage(border, border, image);
        painter.end();
        framed.setDevicePixelRatio(ratio);
        PreviewPicture->setPixmap(framed);
    }
    Q_EMIT previewReady();
}

} // namespace kelvara

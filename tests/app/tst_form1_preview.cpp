/*
 * Checks that the preview pane shows what a run writes, and that it follows each input the form
 * uses. Each test writes source pictures into the sandbox and stores a canvas size and colour,
 * then loads the form and selects a file list row. It then waits on previewReady and, where
 * needed, compares the preview with the file written after PushButton2_Click sends runFinished.
 * Canvases the pane cannot hold must come out scaled with a "shown at" caption. Rows that cannot
 * be rendered must give captions that say why.
 */
#include "FormFixture.h"
#include "TestPictures.h"

#include "convert/ImagingSession.h"

#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// Each channel steps with x or y (red by 7, green by 5, blue by 3 per pixel, wrapping at 256), so
// a shift, crop or resampling changes the pixels compared.
QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    return image;
}

} // namespace

class Form1PreviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(StartImaging("tst_form1_preview")); }
    void previewIsTheWrittenFile_data();
    void previewIsTheWrittenFile();
    void followsColourAndSelection();
    void chosenSizeRowThatHasNoSize();
    void previewUsesTheScreensPixels();
};

void Form1PreviewTest::previewIsTheWrittenFile_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<bool>("scaled");
    // Odd margins, 81 across and 61 down, make the preview split them exactly as the written file
    // does.
    QTest::newRow("small picture, margins, shown 1:1")
        << QSize(120, 90) << QSize(201, 151) << false;
    QTest::newRow("large picture, cropped, shown 1:1")
        << QSize(500, 400) << QSize(300, 200) << false;
    // A 2000 x 1000 canvas cannot fit the pane, so the preview must be scaled down.
    QTest::newRow("canvas larger than the pane") << QSize(900, 700) << QSize(2000, 1000) << true;
}

void Form1PreviewTest::previewIsTheWrittenFile() {
    QFETCH(QSize, picture);
    QFETCH(QSize, canvas);
    QFETCH(bool, scaled);
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    const QString out = fixture.sandbox.filePath("out") + "/";
    QDir().mkpath(in);
    QDir().mkpath(out);
    QVERIFY(Pattern(picture.width(), picture.height()).save(in + "/p.png"));
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text2", out);
    fixture.settings->SaveSetting("Text3", QString::number(canvas.width()));
    fixture.settings->SaveSetting("Text4", QString::number(canvas.height()));
    fixture.settings->SaveSetting("Color", QString::number(0x3366CC));
    Form1& form = fixture.load();
    form.AddListRow(in + "/p.png");

    QSignalSpy ready(&form, &Form1::previewReady);
    form.ListView1->selectionModel()->select(form.fileList().index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QVERIFY(ready.wait(10000));
    const QImage preview = form.PreviewImage();
    QVERIFY(!preview.isNull());

    QSignalSpy finished(&form, &Form1::runFinished);
    form.PushButton2_Click();
    QVERIFY(finished.wait(20000));
    const QImage written(out + "p.png");
    // The file on disk always has the canvas size, whether or not the preview was scaled.
    QCOMPARE(written.size(), canvas);
    if (!scaled) {
        QCOMPARE(preview.size(), canvas);
        // Both images are converted to one format, so the comparison is pixel for pixel and not of
        // storage layout.
        QCOMPARE(preview.convertToFormat(QImage::Format_RGB888),
                 written.convertToFormat(QImage::Format_RGB888));
        QVERIFY(form.PreviewCaption->text().startsWith(
            QString("%1 × %2 pixels").arg(canvas.width()).arg(canvas.height())));
    } else {
        // The pane holds at most 304 x 540. The 2000 x 1000 canvas is shown at 304 / 2000 = 0.152,
        // giving 304 x 152 and a caption of "shown at 15%".
        QVERIFY(preview.width() <= 304 && preview.height() <= 540);
        QVERIFY(qAbs(double(preview.width()) / preview.height() -
                     double(canvas.width()) / canvas.height()) < 0.02);
        const QImage expected =
            written.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // A mean difference below 6 leaves room for the scaling to differ slightly from QImage's
        // smooth scaling.
        QVERIFY2(MeanDifference(preview, expected) < 6.0,
                 qPrintable(QString::number(MeanDifference(preview, expected))));
        QVERIFY(form.PreviewCaption->text().contains("shown at 15%"));
    }
}

void Form1PreviewTest::followsColourAndSelection() {
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    QDir().mkpath(in);
    QVERIFY(Pattern(10, 10).save(in + "/small.png"));
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text3", "40");
    fixture.settings->SaveSetting("Text4", "30");
    Form1& form = fixture.load();
    QVERIFY(form.PreviewImage().isNull());
    form.AddListRow(in + "/small.png");
    form.AddListRow(in + "/missing.png");
    QSignalSpy ready(&form, &Form1::previewReady);
    form.ListView1->selectionModel()->select(form.fileList().index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QVERIFY(ready.wait(10000));
    // (0, 0) lies in the margin around the 10 x 10 picture, so it shows the canvas colour of a
    // fresh store, black.
    QCOMPARE(form.PreviewImage().pixelColor(0, 0), QColor(0, 0, 0));

    // The colour dialog answers 255, which the form uses as pure red.
    fixture.dialogs.colorAnswers.enqueue(255u);
    form.PushButton3_Click();
    QVERIFY(ready.wait(10000));
    QCOMPARE(form.PreviewImage().pixelColor(0, 0), QColor(255, 0, 0));

    // Editing the width text alone must render the preview again at the new size, 50 x 30.
    form.Text3->setText("50");
    QVERIFY(ready.wait(10000));
    QCOMPARE(form.PreviewImage().size(), QSize(50, 30));

    form.ListView1->selectionModel()->select(form.fileList().index(1, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QVERIFY(ready.wait(10000));
    // The second row names a file that does not exist, so the preview is cleared and the caption
    // reports that nothing was written.
    QVERIFY(form.PreviewImage().isNull());
    QVERIFY(form.PreviewCaption->text().startsWith("Not written: "));

    form.Text3->setText("wide");
    // A width that is not a whole number gives a caption about the typed numbers, and no preview.
    QTRY_VERIFY(form.PreviewCaption->text().contains("whole numbers"));
    form.ListView1->selectionModel()->clearSelection();
    QTRY_VERIFY(form.PreviewCaption->text().startsWith("Select a file"));
}

// With the size of a listed picture chosen, the preview says what is wrong
// with the chosen row rather than speak of typed numbers.
void Form1PreviewTest::chosenSizeRowThatHasNoSize() {
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    QDir().mkpath(in);
    QVERIFY(Pattern(10, 10).save(in + "/small.png"));
    Form1& form = fixture.load();
    // The size taken from a listed picture is the default choice in a fresh store.
    QVERIFY(form.Option1->isChecked());
    form.AddListRow(in + "/small.png");
    form.AddListRow(in + "/missing.png");
    form.ListView1->selectionModel()->select(form.fileList().index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    // Row 1 of the size list is missing.png, which has not been measured yet.
    form.ListView2->selectionModel()->select(form.sizeList().index(1, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QTRY_COMPARE(form.PreviewCaption->text(),
                 QString("The chosen picture is still being measured."));
    // Once measuring is done the missing file has failed, so the caption must change from waiting
    // to failure.
    form.FillSizeList();
    QVERIFY(fixture.measured());
    QTRY_COMPARE(form.PreviewCaption->text(),
                 QString("The picture chosen for the size could not be measured."));
    form.PushButton2_Click(); // and Start asks for a usable row
    QCOMPARE(fixture.dialogs.notices(), QStringList{"Please select height & width."});
}

// Run once as is and once with QT_SCALE_FACTOR=2 (see CMakeLists.txt): a
// canvas of 500 pixels does not fit the 304 of the pane at scale 1, but
// fits its 608 screen pixels at scale 2 and is then shown whole.
void Form1PreviewTest::previewUsesTheScreensPixels() {
    FormFixture fixture;
    const QString in = fixture.sandbox.filePath("in");
    QDir().mkpath(in);
    QVERIFY(Pattern(400, 250).save(in + "/p.png"));
    fixture.settings->SaveSetting("Size Option", "2");
    fixture.settings->SaveSetting("Text3", "500");
    fixture.settings->SaveSetting("Text4", "300");
    Form1& form = fixture.load();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const qreal ratio = form.PreviewPicture->devicePixelRatioF();
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2")
        QCOMPARE(ratio, 2.0);
    form.AddListRow(in + "/p.png");
    QSignalSpy ready(&form, &Form1::previewReady);
    form.ListView1->selectionModel()->select(form.fileList().index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QVERIFY(ready.wait(10000));
    // At ratio 1 the pane holds qRound(304 * 1) = 304 pixels, less than 500, so the picture is
    // scaled and the caption says "shown at". At ratio 2 it holds 608, so min(500, 608) = 500 and
    // the picture is shown whole.
    const int expectedWidth = std::min(500, qRound(304 * ratio));
    QCOMPARE(form.PreviewImage().width(), expectedWidth);
    QCOMPARE(form.PreviewCaption->text().contains("shown at"), expectedWidth < 500);
    // The pixmap carries the widget's ratio, so the preview image's pixels map one to one onto
    // screen pixels.
    QCOMPARE(form.PreviewPicture->pixmap().devicePixelRatio(), ratio);
}

QTEST_MAIN(Form1PreviewTest)
#include "tst_form1_preview.moc"

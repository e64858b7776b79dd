// This program never starts the imaging library: the window must live with
// a start-up that failed, as it does when the library cannot start.
#include "FormFixture.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

using namespace kelvara;
using namespace kelvara::testing;

namespace {

// A 1 x 1 GIF: read by the imaging library only, never by a scan of our own.
const QByteArray kTinyGif = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

void MakeFiles(const QString& folder) {
    QDir().mkpath(folder);
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QVERIFY(image.save(folder + "/a.png", "PNG"));
    QVERIFY(image.save(folder + "/b.bmp", "BMP"));
    QFile gif(folder + "/c.gif");
    QVERIFY(gif.open(QIODevice::WriteOnly));
    gif.write(kTinyGif);
}

} // namespace

class Form1NoImagingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyCommandButStartWorks();
};

void Form1NoImagingTest::everyCommandButStartWorks() {
    FormFixture fixture;
    fixture.imagingStarts = false;
    const QString samples = fixture.programFolder + "/Samples";
    MakeFiles(samples);
    const QString pictures = fixture.sandbox.filePath("pictures");
    MakeFiles(pictures);
    fixture.settings->SaveSetting("Text2", pictures + "/");
    Form1& form = fixture.load();
    form.show();
    QCOMPARE(fixture.dialogs.notices(), QStringList{"GDI+ Initialisation Failed."});
    fixture.dialogs.clear();

    fixture.dialogs.yesNoAnswers.enqueue(false);
    form.PushButton8_Click();
    fixture.dialogs.openFilesAnswers.enqueue({pictures + "/c.gif", pictures + "/b.bmp"});
    form.PushButton4_Click();
    fixture.dialogs.promptAnswers.enqueue("gif");
    fixture.dialogs.folderAnswers.enqueue(pictures);
    form.PushButton1_Click();
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(pictures + "/a.png")});
    form.ListView1_OLEDragDrop(&drop);
    QCOMPARE(form.fileList().count(), 3 + 2 + 1 + 1);

    // Nothing is measured: the sizes stay empty, and no report comes of it.
    QVERIFY(!form.IsMeasuring());
    QTest::qWait(50);
    for (int row = 0; row < form.sizeList().count(); ++row)
        QVERIFY(!form.sizeList().row(row).measured);
    QVERIFY(fixture.dialogs.errorReports().isEmpty());

    // The preview says why it shows nothing.
    form.Option2->click();
    form.ListView1->selectionModel()->select(form.fileList().index(2, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    QTRY_COMPARE(form.PreviewCaption->text(),
                 QString("No preview: the imaging library did not start."));
    QVERIFY(form.PreviewImage().isNull());

    form.PushButton2_Click();
    QVERIFY(!form.IsRunning());
    QCOMPARE(fixture.dialogs.notices(), QStringList{"GDI+ Initialization Failed."});

    form.close();
    QCOMPARE(fixture.endProcessCalls, 1);
}

QTEST_MAIN(Form1NoImagingTest)
#include "tst_form1_no_imaging.moc"

// Opening a unit again in the window, from a manifest or a package, and
// saving the window's unit as a manifest.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>

#include "../dialogs/ModalDriver.h"
#include "../support/PictureFiles.h"
#include "AppTestMain.h"
#include "app/FactionList.h"
#include "app/Unit1.h"
#include "dialogs/Image.h"
#include "dialogs/SpeedButton.h"
#include "imaging/PictureModules.h"
#include "package/Build.h"
#include "package/Filler.h"

namespace quorin {

using namespace test;

namespace {

// Reads the whole file. When the file cannot be opened, the result is an empty array instead of an
// error.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every value of two sheets, field by field, so a failure names the field.
void CompareSheets(const TUnitSheet& a, const TUnitSheet& b)
{
    // QCOMPARE returns from this helper on the first mismatch. The calling test goes on, but it is
    // already marked failed.
    QCOMPARE(a.UnitName, b.UnitName);
    QCOMPARE(a.SourceMod, b.SourceMod);
    QCOMPARE(a.UnitAuthor, b.UnitAuthor);
    QCOMPARE(a.PackAuthor, b.PackAuthor);
    QCOMPARE(a.UnitVersion, b.UnitVersion);
    QCOMPARE(a.Comment, b.Comment);
    QCOMPARE(a.GameVersion, b.GameVersion);
    QCOMPARE(a.ModelName, b.ModelName);
    QCOMPARE(a.ModelFile, b.ModelFile);
    // The sizes are compared first, so the loop below runs only when both vectors have the same
    // length and indexing stays in range.
    QCOMPARE(a.TextureRows.size(), b.TextureRows.size());
    for (std::size_t i = 0; i < a.TextureRows.size(); ++i) {
        QCOMPARE(a.TextureRows[i].Faction, b.TextureRows[i].Faction);
        QCOMPARE(a.TextureRows[i].TextureFile, b.TextureRows[i].TextureFile);
    }
    QCOMPARE(a.Skeletons, b.Skeletons);
    QCOMPARE(a.CustomSkeletons, b.CustomSkeletons);
    QCOMPARE(a.ModelBattleLines, b.ModelBattleLines);
    QCOMPARE(a.UnitDescrLines, b.UnitDescrLines);
    QCOMPARE(a.UnitTextLines, b.UnitTextLines);
    QCOMPARE(a.UiCardRows.size(), b.UiCardRows.size());
    for (std::size_t i = 0; i < a.UiCardRows.size(); ++i) {
        QCOMPARE(a.UiCardRows[i].Faction, b.UiCardRows[i].Faction);
        QCOMPARE(a.UiCardRows[i].InfoCardFile, b.UiCardRows[i].InfoCardFile);
        QCOMPARE(a.UiCardRows[i].UnitCardFile, b.UiCardRows[i].UnitCardFile);
    }
}

} // namespace

// Each test gets a fresh temporary folder and a freshly shown main window from init. Every file a
// test writes or unpacks goes into that folder, named through Path.
class UnitFileTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test. The sample sheets load DDS and TGA pictures.
    void initTestCase() { StartPictureModules(); }
    void init();
    void cleanup();

    void savedManifestOpensWithEveryValue();
    void openedPackageBuildsTheSamePackage();
    void aUnitGoesRoundWindowManifestAndPackage();
    void aFolderInUseAsksForAnother();
    // This is the data table for the test of the same name, which runs once per row added here.
    void failuresLeaveThePagesAsTheyWere_data();
    void failuresLeaveThePagesAsTheyWere();
    void aDroppedFileIsOpened();
    void theShortcutsOpenAndSave();

private:
    // As the window shows a path: with the system's separators (\ on Windows).
    QString Path(const QString& name) const { return QDir::toNativeSeparators(dir_->filePath(name)); }
    // Writes its model, texture and card files into the test folder, so every path in the sheet
    // names a real file.
    TUnitSheet SampleSheet();

    // cleanup destroys the window before this folder, so the folder is removed last.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<TForm1> form_;
};

// QtTest calls this before each test function. Nothing carries over from one test to the next.
void UnitFileTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = ShowMainWindow();
}

void UnitFileTest::cleanup()
{
    // A modal still open here means a test left a prompt up or no OnNextModal handler was used for
    // it.
    QVERIFY(!QApplication::activeModalWidget());
    form_.reset();
    dir_.reset();
}

TUnitSheet UnitFileTest::SampleSheet()
{
    const QString model = WriteBytes(Path("hastati.cas"), Bytes(700, 0x11));
    const QString texture = WriteDds(Path("julii.dds"), 4, 4, Solid(0xFF203040));
    // The two cards differ in width, 16 against 8, so the checks on ImgP1 and ImgP2 can tell which
    // card each image shows.
    const QString info = WriteTga(Path("info.tga"), 16, 21, Solid(0xFF000080));
    const QString unit = WriteTga(Path("unit.tga"), 8, 8, Solid(0xFF008000));
    TUnitSheet sheet;
    // The Cyrillic name checks that non-ASCII text survives the UTF-8 trip through std::string and
    // the manifest.
    sheet.UnitName = QStringLiteral("Гастаты").toStdString();
    sheet.SourceMod = "RTR";
    // The leading and trailing spaces must come back untouched, not trimmed.
    sheet.Comment = " with spaces ";
    sheet.GameVersion = 5;
    sheet.ModelName = "roman_hastati";
    sheet.ModelFile = model.toStdString();
    // The second row has an empty faction, to check that an empty string survives.
    sheet.TextureRows = {{"romans_julii", texture.toStdString()}, {"", texture.toStdString()}};
    sheet.Skeletons = "fs_swordsman";
    sheet.CustomSkeletons = true;
    // An empty last line and a description of one empty line check that blank lines are neither
    // dropped nor added.
    sheet.ModelBattleLines = {"type roman_hastati", ""};
    sheet.UnitDescrLines = {""};
    sheet.UnitTextLines = {QStringLiteral("{roman_hastati}Гастаты").toStdString(), "second"};
    // The first card row has no unit card (nullopt). The second row has both cards.
    sheet.UiCardRows = {{"", info.toStdString(), std::nullopt}, {"romans_julii", info.toStdString(), unit.toStdString()}};
    return sheet;
}

void UnitFileTest::savedManifestOpensWithEveryValue()
{
    const TUnitSheet sheet = SampleSheet();
    form_->LoadSheet(sheet);
    CompareSheets(form_->ReadSheet(), sheet); // the pages hold what they were given
    QCOMPARE(form_->ImgP1->Picture().Width(), 16); // the last row's cards, as after an addition
    QCOMPARE(form_->ImgP2->Picture().Width(), 8);

    const QString manifest = Path("hastati.toml");
    form_->SaveUnit(manifest);
    // After saving, the title gains the manifest's file name.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Упаковщик Quorin Unit Packer — hastati.toml"));

    auto again = ShowMainWindow();
    // A new window that has opened nothing shows the bare title.
    QCOMPARE(again->windowTitle(), QStringLiteral("Упаковщик Quorin Unit Packer"));
    again->OpenUnit(manifest);
    CompareSheets(again->ReadSheet(), sheet);
    QCOMPARE(again->UnitPath(), manifest);
}

void UnitFileTest::openedPackageBuildsTheSamePackage()
{
    TUnitSheet sheet = SampleSheet();
    sheet.UiCardRows.erase(sheet.UiCardRows.begin()); // a package holds complete rows only
    const QString package = Path("hastati.quorin");
    // The seed before this build is kept. Restoring it before the rebuild is what the byte
    // comparison at the end depends on.
    const std::uint32_t seed = FillerSeed;
    BuildPackage(sheet, package.toStdString());

    form_->OpenUnit(package);
    QVERIFY(QFileInfo(Path("hastati/unit.toml")).isFile()); // unpacked beside it, named after it
    const TUnitSheet opened = form_->ReadSheet();
    // The model now comes from the unpacked folder, not from the file the package was built from.
    QVERIFY(QString::fromStdString(opened.ModelFile).startsWith(Path("hastati/")));
    QCOMPARE(opened.UnitName, sheet.UnitName);
    QCOMPARE(opened.UiCardRows.size(), std::size_t(1));
    QCOMPARE(form_->windowTitle(), QStringLiteral("Упаковщик Quorin Unit Packer — hastati.quorin"));

    FillerSeed = seed; // as the first build of a process
    // Edit10 takes the output path and SpeedButton13 builds. The handler is registered before the
    // click because the dialog the build shows is modal and would otherwise block the test.
    form_->Edit10->setText(Path("again.quorin"));
    OnNextModal<QDialog>([](QDialog* box) { box->accept(); });
    QTest::mouseClick(form_->SpeedButton13, Qt::LeftButton);
    // Built from the opened package with the same seed, the new package must match the first byte
    // for byte.
    QCOMPARE(ReadAll(Path("again.quorin")), ReadAll(package));
}

// A unit kept in a manifest saved on Windows (CR/LF throughout) goes window →
// manifest → window → package → window → package and loses nothing.
void UnitFileTest::aUnitGoesRoundWindowManifestAndPackage()
{
    // The manifest names these files by bare names, so they are written beside it.
    WriteBytes(Path("model.cas"), Bytes(900, 0x22));
    WriteDds(Path("julii.dds"), 8, 8, Solid(0xFF204060));
    WriteTga(Path("info.tga"), 16, 21, Solid(0xFF000080));
    WriteTga(Path("unit.tga"), 8, 8, Solid(0xFF008000));
    // The body of model_battle holds a blank line. Reading it must give three lines, "type
    // roman_hastati", "" and "skeleton fs_swordsman", with no trailing CR and no extra line from
    // the final line break.
    const QByteArray manifest = "unit_name = \"Гастаты\"\r\n"
                                "source_mod = \"RTR\"\r\n"
                                "game_version = 4\r\n"
                                "model_name = \"roman_hastati\"\r\n"
                                "model_file = \"model.cas\"\r\n"
                                "skeletons = \"fs_swordsman, fs_spearman\"\r\n"
                                "model_battle = \"\"\"\r\ntype roman_hastati\r\n\r\nskeleton fs_swordsman\r\n\"\"\"\r\n"
                                "unit_text = \"\"\"\r\n{roman_hastati}Гастаты\r\n{roman_hastati_descr}Пехота\r\n\"\"\"\r\n"
                                "[[texture]]\r\nfaction = \"romans_julii\"\r\nfile = \"julii.dds\"\r\n"
                                "[[texture]]\r\nfaction = \"\"\r\nfile = \"julii.dds\"\r\n"
                                "[[card]]\r\nfaction = \"romans_julii\"\r\ninfo = \"info.tga\"\r\nunit = \"unit.tga\"\r\n";
    WriteBytes(Path("windows.toml"), Bytes(manifest.begin(), manifest.end()));

    form_->OpenUnit(Path("windows.toml"));
    const TUnitSheet typed = form_->ReadSheet();
    QCOMPARE(QString::fromStdString(typed.UnitName), QStringLiteral("Гастаты"));
    QCOMPARE(typed.GameVersion, 4);
    // The skeleton list stays one string, comma and space included.
    QCOMPARE(typed.Skeletons, std::string("fs_swordsman, fs_spearman"));
    QCOMPARE(typed.TextureRows.size(), std::size_t(2));
    QCOMPARE(typed.UnitTextLines, (std::vector<std::string>{QStringLiteral("{roman_hastati}Гастаты").toStdString(),
                                                            QStringLiteral("{roman_hastati_descr}Пехота").toStdString()}));
    QCOMPARE(typed.ModelBattleLines, (std::vector<std::string>{"type roman_hastati", "", "skeleton fs_swordsman"}));
    // This manifest is written by the window, so the second window reads the window's own format.
    form_->SaveUnit(Path("saved.toml"));

    auto second = ShowMainWindow();
    second->OpenUnit(Path("saved.toml"));
    CompareSheets(second->ReadSheet(), typed);
    const std::uint32_t seed = FillerSeed;
    second->Edit10->setText(Path("first.quorin"));
    OnNextModal<QDialog>([](QDialog* box) { box->accept(); });
    QTest::mouseClick(second->SpeedButton13, Qt::LeftButton);
    QVERIFY(QFileInfo(Path("first.quorin")).isFile());

    auto third = ShowMainWindow();
    third->OpenUnit(Path("first.quorin"));
    TUnitSheet opened = third->ReadSheet();
    // The rows now name the unpacked files, which hold the same bytes.
    const auto sameBytes = [](const std::string& a, const std::string& b) {
        return ReadAll(QString::fromStdString(a)) == ReadAll(QString::fromStdString(b));
    };
    // Paths now point at the unpacked copies, so the files are compared by content instead of by
    // name.
    QVERIFY(sameBytes(opened.ModelFile, typed.ModelFile));
    QCOMPARE(opened.TextureRows.size(), typed.TextureRows.size());
    for (std::size_t i = 0; i < typed.TextureRows.size(); ++i) {
        QVERIFY(sameBytes(opened.TextureRows[i].TextureFile, typed.TextureRows[i].TextureFile));
        // Once the bytes match, the original path is put back so CompareSheets judges only the
        // other fields.
        opened.TextureRows[i].TextureFile = typed.TextureRows[i].TextureFile;
    }
    QCOMPARE(opened.UiCardRows.size(), typed.UiCardRows.size());
    QVERIFY(sameBytes(opened.UiCardRows[0].InfoCardFile, typed.UiCardRows[0].InfoCardFile));
    // Both sides hold a unit card, because the manifest's one card row names both files.
    QVERIFY(sameBytes(*opened.UiCardRows[0].UnitCardFile, *typed.UiCardRows[0].UnitCardFile));
    opened.ModelFile = typed.ModelFile;
    opened.UiCardRows = typed.UiCardRows;
    CompareSheets(opened, typed);

    FillerSeed = seed;
    third->Edit10->setText(Path("second.quorin"));
    OnNextModal<QDialog>([](QDialog* box) { box->accept(); });
    QTest::mouseClick(third->SpeedButton13, Qt::LeftButton);
    // A package built from an opened package matches the one it came from.
    QCOMPARE(ReadAll(Path("second.quorin")), ReadAll(Path("first.quorin")));
}

void UnitFileTest::aFolderInUseAsksForAnother()
{
    TUnitSheet sheet = SampleSheet();
    sheet.UiCardRows.clear();
    const QString package = Path("hastati.quorin");
    BuildPackage(sheet, package.toStdString());
    // A folder named after the package already exists and holds an unrelated file, so unpacking
    // beside the package cannot use it. The window then asks for a folder.
    QDir(dir_->path()).mkpath(QStringLiteral("hastati"));
    WriteBytes(Path("hastati/mine.txt"), {'m'});
    QDir(dir_->path()).mkpath(QStringLiteral("chosen"));

    OnNextModal<QFileDialog>([&](QFileDialog* dialog) {
        // The handler picks the chosen folder and accepts, in place of the user.
        dialog->selectFile(Path("chosen"));
        static_cast<QDialog*>(dialog)->accept();
    });
    form_->OpenUnit(package);
    QVERIFY(QFileInfo(Path("chosen/unit.toml")).isFile());
    QCOMPARE(QDir(Path("hastati")).entryList(QDir::Files), QStringList{"mine.txt"}); // nothing overwritten
    QVERIFY(QString::fromStdString(form_->ReadSheet().ModelFile).startsWith(Path("chosen/")));

    // Cancelling the folder dialog opens nothing.
    form_->Edit1->setText(QStringLiteral("kept"));
    // The previous unpack is removed. The hastati folder still holds mine.txt, so opening asks for
    // a folder again.
    QDir(Path("chosen")).removeRecursively();
    OnNextModal<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    form_->OpenUnit(package);
    // The rejected dialog loaded nothing, so the text typed before is still there.
    QCOMPARE(form_->Edit1->text(), QStringLiteral("kept"));
}

void UnitFileTest::failuresLeaveThePagesAsTheyWere_data()
{
    // Each row gives a file name and the bytes to write there. An empty array means nothing is
    // written at all.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("damaged package") << "broken.quorin" << QByteArray("\x06\x0dQuorinPAKx0.1\x06", 16);
    QTest::newRow("unknown manifest key") << "unit.toml" << QByteArray("unit_name = \"x\"\nnot_a_key = 1\n");
    QTest::newRow("missing file") << "missing.toml" << QByteArray();
}

void UnitFileTest::failuresLeaveThePagesAsTheyWere()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    // The missing-file row skips this step, so OpenUnit is pointed at a path that does not exist.
    if (!bytes.isEmpty())
        WriteBytes(Path(file), Bytes(bytes.begin(), bytes.end()));
    // A full sheet is loaded first, so any partial load before the throw would show as a changed
    // field.
    form_->LoadSheet(SampleSheet());
    const TUnitSheet before = form_->ReadSheet();
    QVERIFY_THROWS_EXCEPTION(std::exception, form_->OpenUnit(Path(file)));
    CompareSheets(form_->ReadSheet(), before);
    // A failed open must not take the file's name into the title either.
    QCOMPARE(form_->windowTitle(), QStringLiteral("Упаковщик Quorin Unit Packer"));
}

void UnitFileTest::aDroppedFileIsOpened()
{
    const TUnitSheet sheet = SampleSheet();
    form_->LoadSheet(sheet);
    form_->SaveUnit(Path("dropped.toml"));
    auto target = ShowMainWindow();
    QMimeData data;
    // The drag carries the saved manifest as a local file URL, as a file manager would send it.
    data.setUrls({QUrl::fromLocalFile(Path("dropped.toml"))});
    QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.get(), &enter);
    // The window must accept the drag at enter, or a real drop would never reach it.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.get(), &drop);
    CompareSheets(target->ReadSheet(), sheet);

    QMimeData other;
    // A .png URL is refused at drag enter. This file is never written.
    other.setUrls({QUrl::fromLocalFile(Path("picture.png"))});
    QDragEnterEvent refused(QPoint(400, 300), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target.get(), &refused);
    QVERIFY(!refused.isAccepted());
}

void UnitFileTest::theShortcutsOpenAndSave()
{
    form_->LoadSheet(SampleSheet());
    // Ctrl+S with no manifest yet asks for a name, as Ctrl+Shift+S does.
    QStringList filters;
    QString suffix;
    // The dialog is read inside the handler while it is open. fileNameEdit is the line edit of
    // Qt's own file dialog.
    OnNextModal<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        // The name is given without a suffix. The dialog's default suffix turns "saved" into
        // saved.toml, which UnitPath must then report.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path("saved"));
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(form_.get(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(suffix, QStringLiteral("toml"));
    QCOMPARE(filters.size(), 1);
    QCOMPARE(form_->UnitPath(), Path("saved.toml"));

    // Then saving saves there without asking.
    form_->Edit1->setText(QStringLiteral("changed"));
    // A manifest path is now known, so this save writes straight to it and opens no dialog.
    form_->SaveButtonClick();
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(ReadAll(Path("saved.toml")).contains("unit_name = \"changed\""));

    // Ctrl+O offers both kinds together, then each alone, and opens the choice.
    auto other = ShowMainWindow();
    // The shortcut is sent to an active window, so the test waits until it is active.
    other->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(other.get()));
    QStringList shown;
    OnNextModal<QFileDialog>([&](QFileDialog* dialog) {
        // fileTypeCombo lists the dialog's filters in order: the combined filter first, then one
        // per kind.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        for (int i = 0; i < types->count(); ++i)
            shown << types->itemText(i);
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(Path("saved.toml"));
        static_cast<QDialog*>(dialog)->accept();
    });
    QTest::keyClick(other.get(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(shown, (QStringList{"Юнит Quorin (*.quorin *.toml)", "Пак Quorin (*.quorin)", "Манифест юнита (*.toml)"}));
    // The second window shows the text saved without a dialog, so the file chosen in the dialog
    // was opened.
    QCOMPARE(other->Edit1->text(), QStringLiteral("changed"));
}

} // namespace quorin

QUORIN_APP_TEST_MAIN(quorin::UnitFileTest)
#include "UnitFileTest.moc"

// The 3D view of a model: a textured quad facing the camera, drawn by Mesa
// under Xvfb, read back from the view's framebuffer; the window around it,
// and the model page's summary text.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QTemporaryDir>
#include <sys/stat.h>

#include "../imaging/dds/DdsBuilder.h"
#include "../support/CasBuilder.h"
#include "../support/PictureFiles.h"
#include "AppTestMain.h"
#include "app/ModelView.h"
#include "imaging/Picture.h"
#include "imaging/PictureModules.h"
#include "model/Gltf.h"

namespace quorin {

namespace {

// A 2 x 2 quad in the XY plane, facing +Z (the camera's side when framed),
// its UVs spanning the whole texture.
test::TCasRecipe QuadRecipe()
{
    // The recipe has one root node, one mesh and one material whose texture path is
    // textures\quad.tga. The window tests rely on that path to find textures/quad.tga.dds beside
    // the model file.
    test::TCasRecipe recipe;
    recipe.Nodes = {{"Scene Root"}};
    test::TCasMeshRecipe quad;
    quad.Name = "quad";
    quad.Positions = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    quad.Triangles = {{0, 1, 2}, {0, 2, 3}};
    // UV (0,1) sits at the bottom-left corner and (0,0) at the top-left, so V grows downwards
    // across the quad. Each texture in these tests is a single colour over the area sampled, so
    // the expected pixels do not depend on orientation.
    quad.UVs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    recipe.Meshes = {quad};
    recipe.Materials = {{true, "", "textures\\quad.tga"}};
    return recipe;
}

// Each channel may differ by at most 2, which absorbs rounding in rasterising and filtering. For
// example, 221,38,20 passes against 220,40,20, while 223,40,20 fails.
bool Near(const QColor& colour, int red, int green, int blue)
{
    return std::abs(colour.red() - red) <= 2 && std::abs(colour.green() - green) <= 2 &&
           std::abs(colour.blue() - blue) <= 2;
}

// Answers the next modal dialog as a user would, once it is up.
template <typename Dialog>
void WhenShown(std::function<void(Dialog*)> answer)
{
    // The timer has no parent and is deleted only once a matching dialog appears. It must be armed
    // before the call that opens the dialog, because that call blocks in the dialog's own event
    // loop, where this timer goes on firing every 20 ms.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        // Any other modal window, or none at all, is ignored and the next tick tries again. So the
        // answer runs once, for the first dialog of type Dialog.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // The timer stops before the answer runs. A tick delivered while the answer is still
            // busy then cannot answer the same dialog a second time.
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        }
    });
    timer->start(20);
}

test::Bytes ReadBytes(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty vector, which the callers treat as nothing
    // written.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

// The view's background: (0.55, 0.60, 0.66).
constexpr int BackgroundRed = 140, BackgroundGreen = 153, BackgroundBlue = 168;

void CheckQuadDrawn(TModelView& view, int red, int green, int blue)
{
    QVERIFY2(view.isValid(), "no OpenGL context");
    // The framebuffer is read in device pixels, hence the size check against the widget size times
    // the device pixel ratio. At ratio 1, a 96 x 96 view gives a 96 x 96 image.
    const QImage frame = view.grabFramebuffer();
    QCOMPARE(frame.size(), view.size() * view.devicePixelRatio());
    // Once the quad is framed, the centre lies on it, so this pixel must show the texture or
    // shading colour passed in.
    const QColor centre = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    QVERIFY2(Near(centre, red, green, blue), qPrintable(centre.name()));
    // The four corners, one pixel in from each edge, must show the background. This proves the
    // quad is framed with a margin rather than filling the view.
    for (QPoint corner : {QPoint(1, 1), QPoint(frame.width() - 2, 1), QPoint(1, frame.height() - 2),
                          QPoint(frame.width() - 2, frame.height() - 2)}) {
        const QColor colour = frame.pixelColor(corner);
        QVERIFY2(Near(colour, BackgroundRed, BackgroundGreen, BackgroundBlue), qPrintable(colour.name()));
    }
}

} // namespace

class ModelViewTest : public QObject {
    Q_OBJECT
private slots:
    // Picture readers are started once, before any test loads a texture.
    void initTestCase() { StartPictureModules(); }

    void texturedQuadFacesTheCamera()
    {
        TModelView view;
        view.resize(96, 96);
        // The model is parsed straight from built bytes and no file is written, so no texture is
        // looked up and one is set by hand below.
        view.SetModel(ReadCasModel(test::BuildCas(QuadRecipe()).Bytes, "quad.cas"));
        TBitmap texture;
        texture.SetPixelDepth(32);
        texture.SetSize(2, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) {
                std::uint8_t* pixel = texture.RowAddress(y) + 4 * x;
                // Bytes are stored blue first, which is why the check below expects 220, 40, 20 as
                // red, green, blue.
                pixel[0] = 20, pixel[1] = 40, pixel[2] = 220, pixel[3] = 255;  // blue, green, red, alpha
            }
        texture.SetAlphaChannel(true);
        view.SetTexture(&texture);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        CheckQuadDrawn(view, 220, 40, 20);

        // 24 bits a pixel, 3 wide: rows padded to four bytes, no mipmaps.
        TBitmap plain;
        // At 3 bytes a pixel, a 3-pixel row holds 9 bytes padded to 12. Writing through RowAddress
        // row by row, not at a running offset, is what keeps each row on its own padded start.
        plain.SetPixelDepth(24);
        plain.SetSize(3, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                std::uint8_t* pixel = plain.RowAddress(y) + 3 * x;
                pixel[0] = 200, pixel[1] = 120, pixel[2] = 30;  // blue, green, red
            }
        // The texture of a view already shown is replaced, and the check grabs again with no new
        // show or expose.
        view.SetTexture(&plain);
        CheckQuadDrawn(view, 30, 120, 200);

        view.SetTexture(nullptr);  // plain shading: a light grey
        CheckQuadDrawn(view, 199, 194, 184);
    }

    // Far off, the game draws a texture's own mipmaps, which an artist may
    // have painted apart: the view draws them too, not mipmaps of its own.
    void aTexturesOwnMipmapsAreDrawn()
    {
        // 64 x 64 DXT1: a red top image over green mipmaps, down to 1 x 1.
        auto blocks = [](int count, std::uint16_t colour) {
            // Each 8-byte DXT1 block repeats the 16-bit colour as both endpoints and leaves every
            // 2-bit index at 0. All 16 texels of the block then take that colour.
            std::vector<std::uint8_t> bytes;
            for (int i = 0; i < count; ++i)
                bytes.insert(bytes.end(), {std::uint8_t(colour), std::uint8_t(colour >> 8), std::uint8_t(colour),
                                           std::uint8_t(colour >> 8), 0, 0, 0, 0});
            return bytes;
        };
        test::DdsBuilder dds(64, 64);
        // The top level needs 16 x 16 blocks of 4 x 4 texels: 256 blocks of 8 bytes, the 2048-byte
        // linear size given. Seven levels cover sides 64, 32, 16, 8, 4, 2 and 1.
        dds.Field(8, 0x21007).MipMaps(7).Compressed("DXT1", 16 * 16 * 8).Data(blocks(16 * 16, 0xF800));
        // A level of side s holds max(1, s/4) blocks each way. So 32 gives 64 blocks, 16 gives 16,
        // 8 gives 4, and 4, 2 and 1 give one block each.
        for (int side = 32; side >= 1; side /= 2)
            dds.Data(blocks(std::max(1, side / 4) * std::max(1, side / 4), 0x07E0));
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("textures"));
        test::WriteBytes(dir.filePath("textures/quad.tga.dds"), dds.Bytes());
        // The texture repeated 64 times across the quad: a texel is far
        // smaller than a pixel, as on a soldier seen from afar.
        test::TCasRecipe recipe = QuadRecipe();
        recipe.Meshes[0].UVs = {{0, 64}, {64, 64}, {64, 0}, {0, 0}};
        const QString model = dir.filePath("quad.cas");
        test::WriteBytes(model, test::BuildCas(recipe).Bytes);

        // With an empty texture list, the window finds the texture from the material's path, at
        // textures/quad.tga.dds beside the model.
        TModelWindow window(model, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // An empty message means model and texture both loaded. A green centre then shows that a
        // smaller level was sampled rather than the red top level.
        QCOMPARE(window.View()->Message(), QString());
        CheckQuadDrawn(*window.View(), 0, 252, 0);
    }

    // A texture that cannot be shown leaves plain shading with the picture
    // reader's own message over it, whether the file is damaged or missing.
    void anUnreadableTextureSaysWhy()
    {
        QTemporaryDir dir;
        const QString damaged = dir.filePath("damaged.dds");
        // The header announces a 4 x 4 DXT1 image of one 8-byte block, but no data follows, so
        // reading must fail.
        std::vector<std::uint8_t> header = test::DdsBuilder(4, 4).Compressed("DXT1", 8).Bytes();
        test::WriteBytes(damaged, header); // no blocks after the header
        const QString missing = dir.filePath("missing.dds");
        const QString model = dir.filePath("quad.cas");
        test::WriteBytes(model, test::BuildCas(QuadRecipe()).Bytes);
        // Returns the message of the exception the picture reader itself throws for a path, or an
        // empty string if loading succeeds. The window's note is compared with it.
        auto readerMessage = [](const QString& path) {
            try {
                TPicture picture;
                picture.LoadByExtension(path.toStdString());
            } catch (const Exception& e) {
                return QString::fromStdString(e.Message());
            }
            return QString();
        };

        // The last argument picks the row shown first, here the damaged texture.
        TModelWindow window(model, {{"romans_julii", damaged}, {"romans_brutii", missing}}, 0);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // This guards the comparison below: were the reader to accept the file, an empty note
        // would match an empty message.
        QVERIFY(!readerMessage(damaged).isEmpty());
        QCOMPARE(window.View()->Note(), readerMessage(damaged));
        CheckQuadDrawn(*window.View(), 199, 194, 184);

        // Index 1 is the second row, the missing file. Changing the selection loads that texture
        // and replaces the note.
        window.findChild<QComboBox*>("TextureList")->setCurrentIndex(1);
        QVERIFY(!readerMessage(missing).isEmpty());
        QCOMPARE(window.View()->Note(), readerMessage(missing));
        CheckQuadDrawn(*window.View(), 199, 194, 184);
    }

    void windowFindsTheTextureBesideTheModel()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("textures"));
        // The file is named after the material's path textures\quad.tga with .dds added, and the
        // window finds it without being given any row.
        test::WriteDds(dir.filePath("textures/quad.tga.dds"), 4, 4, test::Solid(qRgb(30, 200, 60)));
        const QString model = dir.filePath("quad_lod0.cas");
        test::WriteBytes(model, test::BuildCas(QuadRecipe()).Bytes);

        TModelWindow window(model, {});
        // The title joins a fixed caption with the model's file name only, not its folder.
        QCOMPARE(window.windowTitle(), QStringLiteral("Модель — quad_lod0.cas"));
        auto* list = window.findChild<QComboBox*>("TextureList");
        QVERIFY(list);
        // There is one entry for the texture found, and a last entry for drawing without a
        // texture.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->itemText(0), QStringLiteral("quad.tga.dds"));
        QCOMPARE(list->itemText(1), QStringLiteral("Без текстуры"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.View()->Message(), QString());
        CheckQuadDrawn(*window.View(), 30, 200, 60);
    }

    void theSelectedRowsTextureIsDrawn()
    {
        QTemporaryDir dir;
        const QString red = test::WriteDds(dir.filePath("red.dds"), 4, 4, test::Solid(qRgb(220, 30, 30)));
        const QString green = test::WriteDds(dir.filePath("green.dds"), 4, 4, test::Solid(qRgb(30, 200, 60)));
        const QString model = dir.filePath("quad.cas");
        test::WriteBytes(model, test::BuildCas(QuadRecipe()).Bytes);

        // Row 1 is shown first, so the quad starts green. The list adds a no-texture entry after
        // the two rows, making three.
        TModelWindow window(model, {{"romans_julii", red}, {"romans_brutii", green}}, 1);
        auto* list = window.findChild<QComboBox*>("TextureList");
        QVERIFY(list);
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->itemText(0), QStringLiteral("romans_julii"));
        QCOMPARE(list->currentIndex(), 1);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        CheckQuadDrawn(*window.View(), 30, 200, 60);

        // Choosing row 0 in the list must switch the view to the red texture at once.
        list->setCurrentIndex(0);
        CheckQuadDrawn(*window.View(), 220, 30, 30);
    }

    // Escape closes the window from whichever control has the key, the
    // texture list included, as it closes a dialog; other keys do not.
    void escapeClosesTheWindow()
    {
        QTemporaryDir dir;
        const QString model = dir.filePath("quad.cas");
        test::WriteBytes(model, test::BuildCas(QuadRecipe()).Bytes);
        TModelWindow window(model, {});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* list = window.findChild<QComboBox*>("TextureList");
        // The keys go to the texture list, not the window: neither A nor Shift+Escape may close
        // the window, but plain Escape must.
        QTest::keyClick(list, Qt::Key_A);
        QTest::keyClick(list, Qt::Key_Escape, Qt::ShiftModifier);
        QVERIFY(window.isVisible());
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void unreadableModelShowsItsMessage()
    {
        QTemporaryDir dir;
        const QString model = dir.filePath("broken.cas");
        auto bytes = test::BuildCas(QuadRecipe()).Bytes;
        // The file is cut to 20 bytes, short of the 42-byte header, so reading fails at byte 0
        // with the exact message below.
        bytes.resize(20);
        test::WriteBytes(model, bytes);
        // A texture row is given too, yet the model's own message is the one expected.
        TModelWindow window(model, {{"romans_julii", dir.filePath("missing.dds")}});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.View()->Message(),
                 "Damaged model file " + model + " at byte 0: expected the header (42 bytes), but only 20 bytes are left in the file");
    }

    void exportWritesTheShownModelWithItsTexture()
    {
        QTemporaryDir dir;
        const QString green = test::WriteDds(dir.filePath("green.dds"), 4, 4, test::Solid(qRgb(30, 200, 60)));
        const QString model = dir.filePath("quad.cas");
        const test::Bytes bytes = test::BuildCas(QuadRecipe()).Bytes;
        test::WriteBytes(model, bytes);
        TModelWindow window(model, {{"romans_julii", green}});
        auto* button = window.findChild<QPushButton*>("ExportGltf");
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Экспорт glTF..."));

        const QString target = dir.filePath("quad.gltf");
        // Armed before the click, since click() runs the file dialog modally and returns only
        // after the answer has accepted it.
        WhenShown<QFileDialog>([&](QFileDialog* dialog) {
            dialog->selectFile(target);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        button->click();
        const test::Bytes written = ReadBytes(target);
        QVERIFY(!written.empty());
        QVERIFY(QByteArray(reinterpret_cast<const char*>(written.data()), static_cast<qsizetype>(written.size()))
                    .contains("\"image/png\""));
        // Reading the export back must yield the very CAS bytes the window was opened on.
        QVERIFY(ReadGltf(written, "quad.gltf").Cas == bytes);
    }

    void gltfBecomesAModelBesideIt()
    {
        QTemporaryDir dir;
        const test::Bytes bytes = test::BuildCas(test::SmallCasRecipe()).Bytes;
        const QString gltf = dir.filePath("small.glb");
        // The .glb is made from the CAS with no textures, so converting it back must reproduce the
        // same bytes in small.cas beside it.
        test::WriteBytes(gltf, WriteGltf(ReadCasModel(bytes, "small.cas"), {}, TGltfContainer::Binary));
        const QString beside = dir.filePath("small.cas");
        // With no file in the way, no question is asked and the result is the path written.
        QCOMPARE(ConvertGltfBeside(nullptr, gltf), beside);
        QVERIFY(ReadBytes(beside) == bytes);

        // A file already there is replaced only when the user says so.
        test::WriteBytes(beside, {1, 2, 3});
        // An existing small.cas brings up a yes-or-no box. No returns an empty path and leaves the
        // three bytes untouched; Yes writes over them.
        WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
        QCOMPARE(ConvertGltfBeside(nullptr, gltf), QString());
        QVERIFY(ReadBytes(beside) == test::Bytes({1, 2, 3}));
        WhenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QCOMPARE(ConvertGltfBeside(nullptr, gltf), beside);
        QVERIFY(ReadBytes(beside) == bytes);

        // A glTF that cannot be converted leaves nothing and says why.
        const QString cut = dir.filePath("cut.glb");
        // Eight bytes hold the glTF magic and version 2 with nothing after, so even the 12-byte
        // binary header is incomplete.
        test::WriteBytes(cut, {'g', 'l', 'T', 'F', 2, 0, 0, 0});
        QString shown;
        // The error box is read and then closed with OK. Its text must begin with the fixed prefix
        // and the file's path.
        WhenShown<QMessageBox>([&](QMessageBox* box) {
            shown = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(ConvertGltfBeside(nullptr, cut), QString());
        QVERIFY(shown.startsWith("Cannot convert glTF file " + cut));
        // A failed conversion leaves no cut.cas behind.
        QVERIFY(!QFileInfo::exists(dir.filePath("cut.cas")));
    }

    void summaryForTheModelPage()
    {
        QTemporaryDir dir;
        const QString model = dir.filePath("small.cas");
        test::WriteBytes(model, test::BuildCas(test::SmallCasRecipe()).Bytes);
        // The counts come from SmallCasRecipe: 4 triangles, 10 vertices and 3 bones.
        TModelSummary summary = ModelSummary(model);
        QVERIFY(summary.Readable);
        QCOMPARE(summary.Text, QStringLiteral("Треугольников: 4, вершин: 10, костей: 3"));

        summary = ModelSummary(dir.filePath("none.cas"));
        QVERIFY(!summary.Readable);
        // A missing file is unreadable, and its text is the open error with the full path.
        QCOMPARE(summary.Text, "Cannot open file " + dir.filePath("none.cas"));

#ifndef Q_OS_WIN // no FIFOs in a Windows folder
        // A pipe is left for the build: opening it would wait for a writer.
        const QString fifo = dir.filePath("fifo.cas");
        // Mode 0600 lets only the owner read and write. The summary must still report the pipe as
        // not a regular file, without blocking on it.
        QVERIFY(::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0);
        summary = ModelSummary(fifo);
        QVERIFY(!summary.Readable);
        QCOMPARE(summary.Text, QStringLiteral("Не обычный файл: прочтётся при создании пака"));
#endif
    }
};

} // namespace quorin

QUORIN_APP_TEST_MAIN(quorin::ModelViewTest)
#include "ModelViewTest.moc"

/*
 * Sets up the program's Qt application: its title from the program file's name, the window fonts,
 * the Qt and window translations, and the command line, then the language these choose. notify and
 * RunHandler catch exceptions that escape event handlers and show them in an error box, passing
 * EAbort over silently. RunUnitPack starts the picture modules, creates the two forms, queues the
 * opening of a file named on the command line and runs the event loop; CreateForms must come
 * before Run for any window to be shown.
 */
#include "Application.h"

#include <new>

#include <QFileInfo>
#include <QTimer>
#include <QLibraryInfo>
#include <QLocale>

#include "Controls.h"
#include "Unit1.h"
#include "Unit2.h"
#include "dialogs/ErrorBox.h"
#include "imaging/PictureModules.h"

namespace quorin {

// Cuts the name at its first dot and lowers all but the first letter: "/opt/UNITPACK.bin" gives
// "UNITPACK", then "Unitpack".
QString ApplicationTitleFor(const QString& programPath)
{
    QString name = QFileInfo(programPath).fileName();
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return name.left(1) + name.mid(1).toLower();
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    title_ = ApplicationTitleFor(applicationFilePath());
    setApplicationName(title_);
    RegisterWindowFonts();
    // Qt's texts are English already: in Russian its dialogs need qtbase_ru,
    // built into the program where Qt is (Windows), else the system's.
    for (const QString& folder : {QStringLiteral(":/translations"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (qtTexts_.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"), folder))
            break;
    if (!windowTexts_.load(QStringLiteral(":/translations/unitpack_en.qm")))
        qWarning("the window's English texts are missing from the program");
    commandLine_ = ParseCommandLine(arguments());
    if (!commandLine_.Error.isEmpty())
        qWarning("%s", qPrintable(commandLine_.Error));
    SetLanguage(StartLanguage(commandLine_));
}

void TApplication::SetLanguage(TLanguage language)
{
    // The flag lets the first call install a translator even when language_ already holds the
    // language asked for.
    if (languageSet_ && language == language_)
        return;
    languageSet_ = true;
    language_ = language;
    // Each removal or install tells every window of the change.
    removeTranslator(&windowTexts_);
    removeTranslator(&qtTexts_);
    // The windows' own texts are written in Russian, so English takes the window translation and
    // Russian takes only Qt's; an empty translator, one that failed to load, is left uninstalled.
    QTranslator& wanted = language == TLanguage::English ? windowTexts_ : qtTexts_;
    if (!wanted.isEmpty())
        installTranslator(&wanted);
    // Qt posts the news to each window; they have heard it when this returns.
    sendPostedEvents(nullptr, QEvent::LanguageChange);
}

TApplication::~TApplication()
{
    // The global pointers are cleared before the forms they point at are destroyed, and the second
    // form goes before the first, the reverse of CreateForms.
    Form2 = nullptr;
    Form1 = nullptr;
    form2_.reset();
    form1_.reset();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        HandleEventFailure(failure);
    } catch (...) {
        HandleEventFailure(Exception(std::string()));
    }
    // Reached only after a failure was reported; the event counts as not handled.
    return false;
}

void TApplication::HandleEventFailure(const std::exception& failure)
{
    if (dynamic_cast<const EAbort*>(&failure))
        return;
    ShowFailureBox(failure);
}

void TApplication::ShowFailureBox(const std::exception& failure)
{
    ShowErrorBox(FailureText(failure), title_);
}

QString FailureText(const std::exception& failure)
{
    // The library's own text for it ("std::bad_alloc") says nothing to a user.
    if (dynamic_cast<const std::bad_alloc*>(&failure))
        return QStringLiteral("Out of memory");
    return QString::fromUtf8(failure.what());
}

void TApplication::CreateForms()
{
    form1_ = std::make_unique<TForm1>();
    Form1 = form1_.get();
    form2_ = std::make_unique<TForm2>();
    Form2 = form2_.get();
}

int TApplication::Run()
{
    if (Form1)
        Form1->show();
    return exec();
}

TLanguage WindowLanguage()
{
    const auto* application = qobject_cast<const TApplication*>(QCoreApplication::instance());
    // Without a TApplication instance, windows take Russian.
    return application ? application->Language() : TLanguage::Russian;
}

void RunHandler(const std::function<void()>& handler)
{
    auto report = [](const std::exception& failure) {
        if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance()))
            application->HandleEventFailure(failure);
        else if (!dynamic_cast<const EAbort*>(&failure))
            ShowErrorBox(FailureText(failure), QCoreApplication::applicationName());
    };
    try {
        handler();
    } catch (const std::exception& failure) {
        report(failure);
    } catch (...) {
        report(Exception(std::string()));
    }
}

int RunUnitPack(TApplication& application)
{
    StartPictureModules();
    application.CreateForms();
    // "UnitPack FILE", as a file manager's "Open with" starts it.
    const QString file = application.CommandLine().File;
    if (!file.isEmpty() && Form1)
        QTimer::singleShot(0, Form1, [file] { RunHandler([&] { Form1->OpenUnit(file); }); });
    return application.Run();
}

} // namespace quorin

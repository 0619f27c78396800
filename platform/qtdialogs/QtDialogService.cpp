#include "platform/qtdialogs/QtDialogService.h"

#include "platform/core/Folders.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>

#include <algorithm>
#include <memory>

namespace kls {

namespace {

QWidget *widgetOf(QObject *owner)
{
    return qobject_cast<QWidget *>(owner);
}

QMessageBox::StandardButton standardButton(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
    case MsgResult::None: break;
    }
    return QMessageBox::NoButton;
}

std::function<int()> &messageBoxLanguage()
{
    static std::function<int()> language;
    return language;
}

// Qt's own texts in the dialogs (the file dialog's labels, its context
// menus) in the program's language: Qt's German translation while the
// language is German, none (English) otherwise. Without the translation
// installed they stay English.
void applyQtLanguage()
{
    static QTranslator *translator = nullptr;
    const bool german = messageBoxLanguage() && messageBoxLanguage()() == 0;
    if (german == (translator != nullptr) || !qApp)
        return;
    if (!german) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
        translator = nullptr;
        return;
    }
    auto *loaded = new QTranslator(qApp);
    if (!loaded->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete loaded;
        return;
    }
    QCoreApplication::installTranslator(loaded);
    translator = loaded;
}

// The German captions of the standard buttons; Qt brings English ones only.
QString germanCaption(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok: return QStringLiteral("OK");
    case MsgResult::Cancel: return QStringLiteral("Abbrechen");
    case MsgResult::Abort: return QStringLiteral("&Abbrechen");
    case MsgResult::Retry: return QStringLiteral("&Wiederholen");
    case MsgResult::Ignore: return QStringLiteral("&Ignorieren");
    case MsgResult::Yes: return QStringLiteral("&Ja");
    case MsgResult::No: return QStringLiteral("&Nein");
    case MsgResult::None: break;
    }
    return QString();
}

QMessageBox::Icon iconOf(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None: return QMessageBox::NoIcon;
    case MsgIcon::Error: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    }
    return QMessageBox::NoIcon;
}

// Where a file dialog opens: the request's folder, else the user's documents
// folder (not the folder the program was started from). A name with
// wildcards ("*.kcd") only says what to list, as the filter does: the
// name box stays empty.
QString startPath(const FileDialogRequest &request)
{
    const QString folder = request.Folder.isEmpty() ? documentsFolder() : request.Folder;
    if (request.FileName.isEmpty() || request.FileName.contains(QLatin1Char('*')) ||
        request.FileName.contains(QLatin1Char('?')))
        return folder;
    return QDir(folder).filePath(request.FileName);
}

// A box grows with its text: a long one (a list of many problems) would
// put its buttons off the screen. Past two thirds of the screen's height,
// the first paragraph stays the message and the rest scrolls in a field of
// its own above the buttons.
void FitTextToScreen(QMessageBox &Box, const QString &Text, QWidget *Owner)
{
    const QScreen *screen = Owner ? Owner->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect room = screen->availableGeometry();
    if (Box.sizeHint().height() <= room.height() * 2 / 3)
        return;
    auto *grid = qobject_cast<QGridLayout *>(Box.layout());
    auto *buttons = Box.findChild<QDialogButtonBox *>();
    if (!grid || !buttons || grid->indexOf(buttons) < 0)
        return;
    const qsizetype cut = Text.indexOf(QStringLiteral("\n\n"));
    Box.setText(cut > 0 ? Text.left(cut) : QString());
    auto *rest = new QPlainTextEdit(cut > 0 ? Text.mid(cut + 2) : Text, &Box);
    rest->setReadOnly(true);
    rest->setLineWrapMode(QPlainTextEdit::NoWrap);
    int widest = 0;
    for (const QString &line : rest->toPlainText().split(QLatin1Char('\n')))
        widest = std::max(widest, rest->fontMetrics().horizontalAdvance(line));
    rest->setMinimumWidth(std::min(widest + 40, room.width() * 3 / 4));
    rest->setFixedHeight(room.height() / 2);
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(buttons), &row, &column, &rows, &columns);
    grid->removeWidget(buttons);
    grid->addWidget(rest, row, 0, 1, columns);
    grid->addWidget(buttons, row + 1, 0, 1, columns);
}

// Keeps Escape and closing from answering a box that has no cancelling
// button: only one of its buttons answers it.
class OnlyButtonsAnswer : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel))
            return true;
        if (event->type() == QEvent::Close) {
            auto *box = qobject_cast<QMessageBox *>(watched);
            if (box && !box->clickedButton()) {
                event->ignore();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Whether one of the program's shown windows stays above the others: a box
// must then stay above too, or a manager stacks it under that window, where
// its text is cut and its buttons covered.
bool AWindowStaysOnTop()
{
    for (const QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint) &&
            w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return true;
    return false;
}

// Keeps the added check box in the strip the box grew by at its bottom:
// from the icon's left edge (10 px in without an icon), 25 px above the
// bottom, 20 px high and as wide as the box.
class CheckBoxPlacer : public QObject {
public:
    explicit CheckBoxPlacer(QCheckBox *Check) : check(Check) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
            event->type() == QEvent::LayoutRequest) {
            auto *box = static_cast<QMessageBox *>(watched);
            const auto *icon = box->findChild<QLabel *>(QStringLiteral("qt_msgboxex_icon_label"));
            const int left = icon && box->icon() != QMessageBox::NoIcon ? icon->x() : 10;
            check->setGeometry(left, box->height() - 25, box->width(), 20);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QCheckBox *check;
};

} // namespace

MessageBoxAnswer QtDialogService::messageBox(const MessageBoxRequest &request)
{
    OnlyButtonsAnswer onlyButtonsAnswer;
    applyQtLanguage();
    QMessageBox box(iconOf(request.Icon), request.Caption, request.Text, QMessageBox::NoButton,
                    widgetOf(request.Owner));
    const QList<MsgResult> results = buttonsOf(request.Buttons);
    QList<QAbstractButton *> buttons;
    const bool german = messageBoxLanguage() && messageBoxLanguage()() == 0;
    for (MsgResult r : results) {
        buttons.append(box.addButton(standardButton(r)));
        if (german)
            buttons.last()->setText(germanCaption(r));
    }
    if (request.DefaultButton >= 0 && request.DefaultButton < buttons.size())
        box.setDefaultButton(qobject_cast<QPushButton *>(buttons[request.DefaultButton]));
    // Closing the box counts as its cancelling button, as the classic boxes do;
    // a box without one can only be closed by a button.
    if (results.contains(MsgResult::Cancel))
        box.setEscapeButton(buttons[results.indexOf(MsgResult::Cancel)]);
    else if (results.size() == 1)
        box.setEscapeButton(buttons.first());
    else
        box.installEventFilter(&onlyButtonsAnswer); // Qt would take No or Abort for Escape
    QCheckBox *check = nullptr;
    if (!request.CheckBoxText.isEmpty()) {
        check = new QCheckBox(request.CheckBoxText, &box);
        check->setChecked(request.CheckBoxChecked);
        box.setCheckBox(check);
    }
    FitTextToScreen(box, request.Text, widgetOf(request.Owner));
    std::unique_ptr<CheckBoxPlacer> placer;
    if (check) {
        // The check box sits outside the box's own layout, in 20 px added
        // below it.
        box.layout()->removeWidget(check);
        QMargins margins = box.layout()->contentsMargins();
        margins.setBottom(margins.bottom() + 20);
        box.layout()->setContentsMargins(margins);
        placer = std::make_unique<CheckBoxPlacer>(check);
        box.installEventFilter(placer.get());
    }
    if (AWindowStaysOnTop())
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
    MessageBoxAnswer answer;
    const int index = buttons.indexOf(box.clickedButton());
    answer.Button = index >= 0 ? results[index] : MsgResult::Cancel;
    answer.CheckBoxChecked = check ? check->isChecked() : request.CheckBoxChecked;
    return answer;
}

QString QtDialogService::openFileName(const FileDialogRequest &request)
{
    applyQtLanguage();
    return QFileDialog::getOpenFileName(widgetOf(request.Owner), request.Caption, startPath(request), request.Filter);
}

QStringList QtDialogService::openFileNames(const FileDialogRequest &request)
{
    applyQtLanguage();
    return QFileDialog::getOpenFileNames(widgetOf(request.Owner), request.Caption, startPath(request), request.Filter);
}

// A save dialog; with a default suffix a name typed without an extension
// gets it.
static QString saveDialog(const FileDialogRequest &request, QString *selected)
{
    QWidget *owner = widgetOf(request.Owner);
    if (request.DefaultSuffix.isEmpty())
        return QFileDialog::getSaveFileName(owner, request.Caption, startPath(request), request.Filter, selected);
    QFileDialog dialog(owner, request.Caption, startPath(request), request.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.DefaultSuffix);
    if (selected && !selected->isEmpty())
        dialog.selectNameFilter(*selected);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (selected)
        *selected = dialog.selectedNameFilter();
    return dialog.selectedFiles().first();
}

QString QtDialogService::saveFileName(const FileDialogRequest &request)
{
    applyQtLanguage();
    return saveDialog(request, nullptr);
}

FileDialogAnswer QtDialogService::fileDialog(FileDialogKind kind, const FileDialogRequest &request)
{
    if (request.Run)
        return request.Run();
    // The dialog shows the filter asked for first and tells which one the
    // user left it on.
    applyQtLanguage();
    const QStringList filters = request.Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    QString selected = request.FilterIndex >= 1 && request.FilterIndex <= filters.size()
                           ? filters[request.FilterIndex - 1]
                           : QString();
    QWidget *owner = widgetOf(request.Owner);
    const QString start = startPath(request);
    FileDialogAnswer answer;
    switch (kind) {
    case FileDialogKind::Open:
        answer.Files << QFileDialog::getOpenFileName(owner, request.Caption, start, request.Filter, &selected);
        break;
    case FileDialogKind::OpenMany:
        answer.Files = QFileDialog::getOpenFileNames(owner, request.Caption, start, request.Filter, &selected);
        break;
    case FileDialogKind::Save:
        answer.Files << saveDialog(request, &selected);
        break;
    }
    answer.Files.removeAll(QString());
    const qsizetype chosen = filters.indexOf(selected);
    answer.FilterIndex = chosen >= 0 ? int(chosen) + 1 : request.FilterIndex;
    return answer;
}

QString QtDialogService::folder(const QString &caption, const QString &startFolder, QObject *owner)
{
    applyQtLanguage();
    const QString chosen = QFileDialog::getExistingDirectory(widgetOf(owner), caption, startFolder);
    if (chosen.isEmpty() || chosen.endsWith(QLatin1Char('/')))
        return chosen;
    return chosen + QLatin1Char('/');
}

std::optional<quint32> QtDialogService::color(const ColorDialogRequest &request)
{
    // The dialog keeps its custom colours for the whole program.
    for (int i = 0; i < request.CustomColors.size() && i < QColorDialog::customCount(); ++i)
        QColorDialog::setCustomColor(i, QColor::fromRgb(request.CustomColors[i] & 0xFFFFFF));
    const QColor chosen =
        QColorDialog::getColor(QColor::fromRgb(request.Initial & 0xFFFFFF), widgetOf(request.Owner), request.Caption);
    if (!chosen.isValid())
        return std::nullopt;
    return quint32(chosen.rgb() & 0xFFFFFF);
}

std::optional<QString> QtDialogService::inputText(const QString &caption, const QString &label,
                                                  const QString &initial, QObject *owner)
{
    bool ok = false;
    const QString text = QInputDialog::getText(widgetOf(owner), caption, label, QLineEdit::Normal, initial, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

std::optional<QString> QtDialogService::inputText(const InputTextRequest &request)
{
    if (request.Run)
        return request.Run();
    return inputText(request.Caption, request.Label, request.Initial, request.Owner);
}

void setMessageBoxLanguage(std::function<int()> language)
{
    messageBoxLanguage() = std::move(language);
}

void InstallQtDialogService()
{
    static QtDialogService service;
    setDialogService(&service);
}

} // namespace kls

/*
 * Translates classic message box flags into a request for the dialog service, and can remember the
 * check box in an ini file. The ini variants decide first whether to ask at all, then go through
 * MessageBoxWithCheck.
 */
#include "foundation/forms/ui/ChkMsgBox.h"

#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"

int MessageBoxWithCheck(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                        const QString &CheckText, bool &Checked)
{
    kls::MessageBoxRequest request;
    request.Caption = Caption;
    request.Text = Text;
    const unsigned buttons = Type & 0xF;
    // Casting relies on MsgButtons having the values of the classic sets 0 to 5; a higher set
    // becomes a plain Ok.
    request.Buttons = buttons <= 5 ? kls::MsgButtons(buttons) : kls::MsgButtons::Ok;
    switch (Type & 0xF0) {
    case BoxIconError: request.Icon = kls::MsgIcon::Error; break;
    case BoxIconQuestion: request.Icon = kls::MsgIcon::Question; break;
    case BoxIconWarning: request.Icon = kls::MsgIcon::Warning; break;
    case BoxIconInformation: request.Icon = kls::MsgIcon::Information; break;
    default: request.Icon = kls::MsgIcon::None; break;
    }
    // Zero-based: a Type of 0x124 gives Yes/No, the question icon and 1, the second button.
    request.DefaultButton = int((Type & 0xF00) >> 8);
    request.CheckBoxText = CheckText;
    request.CheckBoxChecked = Checked;
    request.Owner = Wnd;
    const kls::MessageBoxAnswer answer = kls::dialogs().messageBox(request);
    Checked = answer.CheckBoxChecked;
    return int(answer.Button);
}

int MessageBoxWithCheckIni(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                           const QString &CheckText, const QString &IniFile, const QString &Section,
                           const QString &Key, int SkipResult, bool SkipWhen, bool &Checked)
{
    TIniFile ini(IniFile);
    // The incoming value is the default for a missing key, so it can itself cause the skip below.
    Checked = ini.ReadBool(Section, Key, Checked);
    if (Checked == SkipWhen)
        return SkipResult;
    const bool before = Checked;
    const int result = MessageBoxWithCheck(Wnd, Text, Caption, Type, CheckText, Checked);
    // Compared with the value read, so an untouched box leaves the file as it was.
    if (Checked != before)
        ini.WriteBool(Section, Key, Checked);
    return result;
}

// Drops the final state; it lives on in the ini file.
int MessageBoxWithCheckIni(QObject *Wnd, const QString &Text, const QString &Caption, unsigned Type,
                           const QString &CheckText, const QString &IniFile, const QString &Section,
                           const QString &Key, int SkipResult, bool SkipWhen)
{
    bool checked = false;
    return MessageBoxWithCheckIni(Wnd, Text, Caption, Type, CheckText, IniFile, Section, Key, SkipResult,
                                  SkipWhen, checked);
}

// The screens' rules that need neither a window nor the network: the mobile-number pattern, the
// contact form's submit rule, the questionnaire's reason list, the questionnaire address, the
// code button's countdown and the "no more advertising" settings.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/reg_key.h"
#include "base/strings.h"
#include "ui/screens/contact_form.h"
#include "ui/screens/input_form.h"
#include "ui/screens/main_rules.h"
#include "ui/screens/phone_form.h"
#include "ui/screens/progress_rules.h"
#include "ui/screens/questionnaire_rules.h"
#include "ui/screens/retention_actions.h"
#include "ui/screens/uninstall_end.h"
#include "tests/report/report_fixtures.h"
#include "tests/support/message_pump.h"

namespace {

TEST(MobileNumber, WholeNumberWithAGivenPrefix) {
    struct Case {
        const wchar_t* phone;
        bool mobile;
    } cases[] = {
        {L"13012345678", true},
        {L"13912345678", true},  // 13x
        {L"14512345678", true},
        {L"14912345678", true},
        {L"14412345678", false},
        {L"15012345678", true},
        {L"15312345678", true},
        {L"15412345678", false},
        {L"15512345678", true},
        {L"15912345678", true},
        {L"16212345678", true},
        {L"16512345678", true},
        {L"16712345678", true},
        {L"16112345678", false},
        {L"16312345678", false},
        {L"16812345678", false},
        {L"17012345678", true},
        {L"17812345678", true},
        {L"17912345678", false},
        {L"18012345678", true},
        {L"18912345678", true},
        {L"19012345678", true},
        {L"19312345678", true},
        {L"19412345678", false},
        {L"19512345678", true},
        {L"19912345678", true},
        {L"12012345678", false},
        {L"11012345678", false},
        {L"23812345678", false},
        {L"1381234567", false},    // 10 digits
        {L"138123456789", false},  // 12 digits
        {L"138 12345678", false},
        {L" 13812345678", false},
        {L"13812345678 ", false},
        {L"+8613812345678", false},
        {L"8613812345678", false},
        {L"13812345678\n", false},
        {L"1381234567a", false},
        {L"１３８１２３４５６７８", false},  // full-width digits
        {L"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::IsMobileNumber(c.phone), c.mobile) << base::ToUtf8(c.phone);
}

// The check is written out by hand; here it meets the expression it stands for, run by
// std::regex, over every three-digit start and a few ways to get the rest wrong.
TEST(MobileNumber, AgreesWithTheExpression) {
    // The anchored expression accepts 11 characters: a 1, one of the listed second-and-third-digit
    // groups, then exactly eight digits. The groups allow 10 + 5 + 9 + 4 + 9 + 10 + 9 = 56
    // prefixes, which the count at the end relies on.
    const std::regex pattern(R"(^1(3\d|4[5-9]|5[0-35-9]|6[2567]|7[0-8]|8\d|9[0-35-9])\d{8}$)",
                             std::regex::ECMAScript);
    // Only the first three rests complete a valid number. The others are one digit short, one
    // digit long, end in a letter, hold a space, or are empty, so every prefix is also tried with
    // a wrong tail.
    const char* rests[] = {"12345678",  "00000000", "99999999", "1234567",
                           "123456789", "1234567x", "1234 678", ""};
    int matches = 0;
    // There are 1000 starts times 8 rests, so 8000 comparisons. "%03d" keeps leading zeros, so
    // start 7 becomes "007" and every head is three characters long.
    for (int start = 0; start < 1000; ++start) {
        char head[4];
        snprintf(head, sizeof(head), "%03d", start);
        for (const char* rest : rests) {
            std::string phone = std::string(head) + rest;
            bool expected = std::regex_match(phone, pattern);
            matches += expected ? 1 : 0;
            // ASSERT stops at the first disagreement, so a broken hand-written check reports one
            // phone instead of thousands.
            ASSERT_EQ(ui::IsMobileNumber(base::FromUtf8(phone)), expected) << phone;
        }
    }
    // 56 prefixes times 3 valid rests gives 168 matches, which shows the loop really reached the
    // accepting cases.
    EXPECT_EQ(matches, 3 * 56);  // 56 allowed prefixes, three well-formed rests each
}

TEST(ContactForm, SubmitRule) {
    // CheckContact answers a refusal text. The default-constructed `send` stands for the form
    // being allowed to go out.
    const std::wstring send, nothing = ui::kNoContactText, retype = ui::kRetypePhoneText;
    struct Case {
        ui::ContactInput input;  // phone, weixin, email, qq
        std::wstring refusal;
    } cases[] = {
        {{L"", L"", L"", L""}, nothing},
        {{L"", L"wx_id", L"", L""}, send},  // no phone: no pattern check
        {{L"", L"", L"a@b.c", L""}, send},
        {{L"", L"", L"", L"12345"}, send},
        {{L"13812345678", L"", L"", L""}, send},
        {{L"13812345678", L"wx", L"a@b.c", L"1"}, send},
        {{L"138 12345678", L"", L"", L""}, retype},
        {{L"+8613812345678", L"wx", L"", L""}, retype},  // a bad phone stops the rest too
        {{L"1381234567", L"", L"", L""}, retype},
    };
    // In the cases, all boxes empty gives the no-contact refusal. Any other box filled is enough
    // when the phone is blank. A filled phone must pass IsMobileNumber, or the retype refusal wins
    // even when other boxes are filled.
    for (const Case& c : cases) {
        EXPECT_EQ(ui::CheckContact(c.input), c.refusal) << base::ToUtf8(
            c.input.phone + L"|" + c.input.weixin + L"|" + c.input.email + L"|" + c.input.qq);
    }
}

// The six ticks map in order to the codes 11 to 16, joined with '|' and with no separator at
// either end. With nothing ticked the list is empty.
TEST(Questionnaire, ReasonListFromTheTickedBoxes) {
    struct Case {
        ui::ReasonChecks checked;
        const wchar_t* list;
    } cases[] = {
        {{true, false, true, false, false, true}, L"11|13|16"},
        {{false, true, false, false, true, false}, L"12|15"},
        {{true, true, true, true, true, true}, L"11|12|13|14|15|16"},
        {{false, false, false, false, false, true}, L"16"},
        {{}, L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::ReasonList(c.checked), c.list) << base::ToUtf8(c.list);
}

TEST(Progress, QuestionnaireAddressGetsASchemeOnlyWhenItHasNone) {
    struct Case {
        const wchar_t* url;
        const wchar_t* opened;
    } cases[] = {
        {L"survey.example.com/q?id=1", L"http://survey.example.com/q?id=1"},
        {L"http://survey.example.com/q", L"http://survey.example.com/q"},
        {L"https://survey.example.com/q", L"https://survey.example.com/q"},
        {L"HTTPS://survey.example.com/q", L"HTTPS://survey.example.com/q"},
        {L"survey.example.com/?from=http", L"survey.example.com/?from=http"},  // "http" anywhere
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ui::QuestionnaireAddress(c.url), c.opened) << base::ToUtf8(c.url);
}

// Start, then 59 ticks that answer true, labelled 59s down to 1s. The 60th tick answers false and
// resets SecondsLeft to kSeconds. The second round proves the countdown can be started again.
TEST(PhoneForm, CountdownReadsFiftyNineFirstAndEndsAfterSixtyTicks) {
    ui::CodeCountdown countdown;
    for (int round = 0; round < 2; ++round) {  // ready again after it ran out
        SCOPED_TRACE(round);
        countdown.Start();
        std::wstring label;
        ASSERT_TRUE(countdown.Tick(label));
        EXPECT_EQ(label, L"59s后可点");
        // Ticks 2 to 59 are 58 more calls, so with the first one that is 59 true answers before
        // the closing false.
        for (int tick = 2; tick < 60; ++tick)
            ASSERT_TRUE(countdown.Tick(label)) << tick;
        EXPECT_EQ(label, L"1s后可点");
        EXPECT_FALSE(countdown.Tick(label));
        EXPECT_EQ(countdown.SecondsLeft(), ui::CodeCountdown::kSeconds);
    }
}

// Keeps what a registry value held and puts it back, or removes it when there was none.
class SavedRegValue {
  public:
    // The two queries use the usual size-then-data pattern. A key without the value leaves
    // hadValue_ false, so the destructor deletes the value instead of writing it.
    SavedRegValue(HKEY root, const wchar_t* subKey, const wchar_t* name)
        : root_(root), subKey_(subKey), name_(name) {
        HKEY key = nullptr;
        hadKey_ = RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (!hadKey_)
            return;
        DWORD size = 0;
        if (RegQueryValueExW(key, name_.c_str(), nullptr, &type_, nullptr, &size) ==
            ERROR_SUCCESS) {
            data_.resize(size);
            hadValue_ = RegQueryValueExW(key, name_.c_str(), nullptr, &type_, data_.data(),
                                         &size) == ERROR_SUCCESS;
        }
        RegCloseKey(key);
    }
    // The original bytes go back with their original type. The key is removed only if the
    // constructor found none, and RegDeleteKeyW removes only a key with no subkeys.
    ~SavedRegValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            if (hadValue_) {
                RegSetValueExW(key, name_.c_str(), 0, type_, data_.data(),
                               static_cast<DWORD>(data_.size()));
            } else {
                RegDeleteValueW(key, name_.c_str());
            }
            RegCloseKey(key);
        }
        if (!hadKey_)
            RegDeleteKeyW(root_, subKey_.c_str());
    }
    SavedRegValue(const SavedRegValue&) = delete;
    SavedRegValue& operator=(const SavedRegValue&) = delete;

  private:
    HKEY root_;
    std::wstring subKey_, name_;
    bool hadKey_ = false, hadValue_ = false;
    DWORD type_ = 0;
    // These are the raw value bytes, sized by the first query, whatever the value's type.
    std::basic_string<BYTE> data_;
};

// Removes a key at the end of the test when it did not exist at its start (and is empty then).
class NewKeyRemoval {
  public:
    // This only notes whether the key existed. Nothing is read or kept, because the tests delete
    // the key rather than restore it.
    NewKeyRemoval(HKEY root, const wchar_t* subKey) : root_(root), subKey_(subKey) {
        HKEY key = nullptr;
        existed_ = RegOpenKeyExW(root_, subKey_.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
        if (existed_)
            RegCloseKey(key);
    }
    ~NewKeyRemoval() {
        if (!existed_)
            RegDeleteKeyW(root_, subKey_.c_str());
    }
    NewKeyRemoval(const NewKeyRemoval&) = delete;
    NewKeyRemoval& operator=(const NewKeyRemoval&) = delete;

  private:
    HKEY root_;
    std::wstring subKey_;
    bool existed_ = false;
};

TEST(Retention, StopAdvertisingRecordsTheDateAndSwitchesTheAdsOff) {
    // Destructors run in reverse order: `show` is restored first and may delete its own new key.
    // Then `date` is restored. The parent key is removed last, once it has no subkey left.
    NewKeyRemoval vendor(HKEY_CURRENT_USER, L"SOFTWARE\\Tovan Inc.");
    SavedRegValue date(HKEY_CURRENT_USER, L"Software\\KestiWallPaper", L"fbdata");
    SavedRegValue show(HKEY_CURRENT_USER, L"SOFTWARE\\Tovan Inc.\\Nuvix_bizhi", L"show");
    {
        base::RegKey ads;
        // Writing show=1 first makes the later 0 a change made by StopAdvertising. The inner scope
        // closes the key before the call.
        ASSERT_TRUE(
            ads.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Tovan Inc.\\Nuvix_bizhi", KEY_SET_VALUE));
        ASSERT_TRUE(ads.SetDword(L"show", 1));
    }
    // A fixed time makes the stored text predictable and shows the zero padding of month, day,
    // hour, minute and second.
    SYSTEMTIME now = {};
    now.wYear = 2021;
    now.wMonth = 11;
    now.wDay = 20;
    now.wHour = 8;
    now.wMinute = 5;
    now.wSecond = 9;
    ui::StopAdvertising(now);

    std::wstring text;
    EXPECT_TRUE(
        base::ReadRegString(HKEY_CURRENT_USER, L"Software\\KestiWallPaper", L"fbdata", text));
    EXPECT_EQ(text, L"2021-11-20 08:05:09");
    base::RegKey ads;
    ASSERT_TRUE(ads.Open(HKEY_CURRENT_USER, L"SOFTWARE\\Tovan Inc.\\Nuvix_bizhi", KEY_READ));
    // The nonzero start means the check fails if QueryDword leaves the variable untouched.
    DWORD value = 7;
    EXPECT_TRUE(ads.QueryDword(L"show", value));
    EXPECT_EQ(value, 0u);
}

}  // namespace

namespace {

// Each option value from 1 to 4 owns a checkbox id, an image id, two event names, a tip window and
// the advertising flag. Looking an option up by value and by checkbox must give the same entry.
TEST(MainWindow, OptionsAndWhatEachOpens) {
    struct Case {
        int value;
        int checkboxId, imageId;
        const wchar_t* selectEvent;
        ui::TipWindow tip;
        const wchar_t* solveEvent;
        bool stopsAdvertising;
    } cases[] = {
        {1, 1008, 308, L"ads_overmuch_click", ui::TipWindow::kAdvertising, L"ads_select_solve",
         true},
        {2, 1009, 309, L"paper_bean_lose", ui::TipWindow::kLostBeans, L"paper_bean_solve", false},
        {3, 1010, 310, L"need_pay_click", ui::TipWindow::kFreeBeans, L"pay_selset_solve", false},
        {4, 1011, 311, L"get_vip_click", ui::TipWindow::kCallBack, L"get_vip_success", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const ui::RetentionOption* option = ui::FindRetentionOption(c.value);
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(ui::FindRetentionOptionByCheckbox(c.checkboxId), option);
        EXPECT_EQ(option->checkboxId, c.checkboxId);
        EXPECT_EQ(option->imageId, c.imageId);
        EXPECT_STREQ(option->selectEvent, c.selectEvent);
        EXPECT_EQ(option->tip, c.tip);
        EXPECT_STREQ(option->solveEvent, c.solveEvent);
        EXPECT_EQ(option->stopsAdvertising, c.stopsAdvertising);
    }
    // Values and checkbox ids just outside the table find nothing.
    for (int value : {0, 5, -1})
        EXPECT_EQ(ui::FindRetentionOption(value), nullptr) << value;
    for (int id : {1007, 1012, 1001})
        EXPECT_EQ(ui::FindRetentionOptionByCheckbox(id), nullptr) << id;

    // OfferedOptions answers {1, 4} whatever the service lists, including an empty list.
    for (const std::vector<int>& service : std::vector<std::vector<int>>{{1, 2, 3, 4}, {1, 3}, {}})
        EXPECT_EQ(ui::OfferedOptions(service), (std::vector<int>{1, 4}));
}

TEST(MainWindow, SizeBackgroundAndCards) {
    // One and two options share the 384 height, and three need 468. The background switches image
    // between 400 and 401, so each height picks its own picture.
    EXPECT_EQ(ui::MainWindowHeight(2), 384);
    EXPECT_EQ(ui::MainWindowHeight(1), 384);
    EXPECT_EQ(ui::MainWindowHeight(3), 468);
    EXPECT_EQ(ui::MainBackgroundImage(384), 306);
    EXPECT_EQ(ui::MainBackgroundImage(400), 306);
    EXPECT_EQ(ui::MainBackgroundImage(401), 305);
    EXPECT_EQ(ui::MainBackgroundImage(468), 305);
    struct Case {
        size_t index, count;
        ui::ControlRect rect;
    } cases[] = {
        {0, 2, {51, 179, 216, 106}},  {1, 2, {280, 179, 216, 106}}, {0, 4, {51, 182, 216, 106}},
        {1, 4, {280, 182, 216, 106}}, {2, 4, {51, 292, 216, 106}},  {3, 4, {280, 292, 216, 106}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::OptionCardRect(c.index, c.count), c.rect)
            << "card " << c.index << " of " << c.count;
    }
}

TEST(MainWindow, FlowMessagesAndTheQuestionnaireChannels) {
    using ui::FlowAction;
    struct FlowCase {
        WPARAM wParam;
        LPARAM lParam;
        FlowAction action;
    } flows[] = {
        {3, 1, FlowAction::kShowProgress},  // the questionnaire's "卸载"
        {3, 0, FlowAction::kClose},         // its cancel
        {2, 0, FlowAction::kClose},         // a tip window closed
        {4, 0, FlowAction::kClose},         // the progress window is done
        {2, 1, FlowAction::kClose},        {4, 7, FlowAction::kClose},
    };
    // Only wParam 3 with lParam 1 leads on to the progress window. Every other pair shown closes
    // the flow, including unknown lParam values.
    for (const FlowCase& c : flows) {
        EXPECT_EQ(ui::UninstallFlowAction(c.wParam, c.lParam), c.action)
            << c.wParam << "," << c.lParam;
    }
    struct PidCase {
        const wchar_t* pid;
        bool fetches;
    } pids[] = {
        {L"dodiviv", true}, {L"DODIVIV_01", true},  {L"x-DoDiViv-7", true},
        {L"dodivi", false}, {L"bizhi_home", false}, {L"", false},
    };
    // The pid only has to contain "dodiviv", in any case and at any position. "dodivi" is one
    // letter short and fails.
    for (const PidCase& c : pids)
        EXPECT_EQ(ui::FetchesQuestionnaire(c.pid), c.fetches) << base::ToUtf8(c.pid);
}

}  // namespace

namespace {

TEST(Progress, InstallDateFromTheProductsAppPathsKey) {
    const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kestiwp.exe";
    // The value is written in the registry's 32-bit view of the App Paths key, which is where
    // ReadInstallDate looks.
    report_test::ScopedRegString date(HKEY_LOCAL_MACHINE, key, L"InstallDate",
                                      L"2021-11-18 09:30:00", base::RegView::k32);
    EXPECT_EQ(ReadInstallDate(), L"2021-11-18 09:30:00");
    // A 300-character value and a missing value (Set(nullptr)) both make ReadInstallDate answer an
    // empty string.
    std::wstring tooLong(300, L'9');
    date.Set(tooLong.c_str());
    EXPECT_EQ(ReadInstallDate(), L"");
    date.Set(nullptr);
    EXPECT_EQ(ReadInstallDate(), L"");
}

}  // namespace

namespace {

// A message-only window that counts the messages it gets, standing for a form or its host.
class CountingWindow {
  public:
    CountingWindow() {
        WNDCLASSW cls = {};
        cls.lpfnWndProc = &CountingWindow::Proc;
        cls.hInstance = GetModuleHandleW(nullptr);
        cls.lpszClassName = L"FormViewRelayTestWindow";
        // Both windows in the test construct this class. The second RegisterClassW fails because
        // the class already exists, and CreateWindowExW still finds the class registered the first
        // time.
        RegisterClassW(&cls);
        hwnd_ = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                cls.hInstance, nullptr);
        // The pointer is set only after creation, so messages sent during creation find no `self`.
        // Proc checks for that before recording.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CountingWindow() { DestroyWindow(hwnd_); }
    CountingWindow(const CountingWindow&) = delete;
    CountingWindow& operator=(const CountingWindow&) = delete;

    HWND Handle() const { return hwnd_; }
    std::vector<std::pair<UINT, WPARAM>> received;

  private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<CountingWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Only application messages are counted, so system traffic to the message-only window
        // never shows up in `received`.
        if (self && message >= WM_APP)
            self->received.emplace_back(message, wParam);
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    HWND hwnd_ = nullptr;
};

using test_support::PumpMessages;

TEST(FormViewRelay, CarriesRepliesToTheFormsThread) {
    constexpr UINT kFormMessage = WM_APP + 7, kHostMessage = 0x4DC + WM_APP;
    CountingWindow form, host;
    ui::FormViewRelay relay(form.Handle(), kFormMessage, host.Handle(), kHostMessage);
    // A new relay has no error line to show.
    EXPECT_FALSE(relay.TakeErrorLine().visible);

    // An error from a reply on another thread; then a success hides it and tells the host.
    std::thread worker([&relay] {
        // The worker calls through the interface, as a reply arriving on another thread would. The
        // relay keeps the text and posts kFormMessage to the form's window instead of touching the
        // form.
        ui::IInputFormView& view = relay;
        view.ShowError(L"验证码错误");
    });
    worker.join();
    // The posted message waits in the test thread's queue, because that thread owns both windows,
    // until it is pumped here.
    PumpMessages();
    ASSERT_EQ(form.received.size(), 1u);
    EXPECT_EQ(form.received[0].first, kFormMessage);
    ui::FormViewRelay::ErrorLine line = relay.TakeErrorLine();
    EXPECT_TRUE(line.visible);
    EXPECT_EQ(line.text, L"验证码错误");

    // Hiding the error posts the form a second message. NotifyHost(1) reaches the host as
    // kHostMessage with wParam 1, and nothing else goes to the host.
    relay.HideError();
    relay.NotifyHost(1);
    PumpMessages();
    EXPECT_EQ(form.received.size(), 2u);
    EXPECT_FALSE(relay.TakeErrorLine().visible);
    EXPECT_EQ(host.received, (std::vector<std::pair<UINT, WPARAM>>{{kHostMessage, 1}}));
}

}  // namespace

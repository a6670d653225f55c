/*
 * Checks the dialog state behind the window: confirm, notice and input requests, the queue that
 * holds new requests while one is open, and that each answer runs one action at most.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/dialogs/dialogs.h"

namespace easelry::shell {
namespace {

// A window built from nullptr and wired to itself, so that answers reach the actions given here.
struct DialogFixture : ::testing::Test {
    WindowFacade window{nullptr};
    DialogState& d = *window.dialog();
    std::vector<std::string> ran;
    DialogFixture() { wire_dialog_callbacks(window, window); }
    // Makes an action that records its label in ran, so tests see which answers ran and in what
    // order.
    DialogAction note(std::string what) {
        return [this, what](WindowFacade&) { ran.push_back(what); };
    }
    // Every request records its cancel, so a missing or an extra cancel shows in ran.
    DialogRequest request(const char* title, bool caution = false) {
        DialogRequest r(title, "message");
        r.caution = caution;
        r.on_cancel = note(std::string(title) + " cancel");
        return r;
    }
};

TEST_F(DialogFixture, EachKindShowsItsEyebrowAndAnswersRunOneAction) {
    show_confirm(window, request("Delete", true), note("Delete confirm"));
    EXPECT_TRUE(d.open());
    EXPECT_EQ(d.eyebrow(), "CAUTION");
    d.confirm();
    EXPECT_FALSE(d.open());
    d.cancel();  // nothing left to run
    EXPECT_EQ(ran, std::vector<std::string>{"Delete confirm"});

    show_notice(window, "Note", "text");
    EXPECT_EQ(d.eyebrow(), "NOTICE");
    EXPECT_EQ(d.confirmLabel(), "Close");
    d.cancel();
    EXPECT_FALSE(d.open());

    // take_dialog_input trims the text and leaves the input empty afterwards.
    InputRequest name("New collection", "");
    name.text = "  Landscapes  ";
    QString answer;
    show_input(window, name, [&](WindowFacade& w) { answer = take_dialog_input(w); });
    EXPECT_EQ(d.eyebrow(), "NAME");
    EXPECT_TRUE(d.canConfirm());
    d.confirm();
    EXPECT_EQ(answer, "Landscapes");
    EXPECT_EQ(d.inputText(), "");
}

TEST_F(DialogFixture, ARequestWhileAnotherIsOpenWaitsForTheAnswer) {
    show_confirm(window, request("First"), note("First confirm"));
    show_confirm(window, request("Second"), note("Second confirm"));
    show_notice(window, "Third", "later");
    EXPECT_EQ(d.title(), "First");
    // Second and Third wait behind First, in the order they were asked.
    EXPECT_EQ(waiting_dialog_count(window), 2);
    d.cancel();
    EXPECT_TRUE(d.open());
    EXPECT_EQ(d.title(), "Second");
    d.confirm();
    EXPECT_EQ(d.title(), "Third");
    d.cancel();
    EXPECT_FALSE(d.open());
    // The notice adds nothing to ran because it was given no action.
    EXPECT_EQ(ran, (std::vector<std::string>{"First cancel", "Second confirm"}));
}

TEST_F(DialogFixture, AnActionThatOpensTheNextDialogKeepsItOpen) {
    int opened = 0;
    // Counts every change of open, so a count of 1 means the overlay opened once and stayed open
    // while Done replaced Sync.
    QObject::connect(&d, &DialogState::openChanged, [&] { ++opened; });
    show_confirm(window, request("Sync"), [](WindowFacade& w) { show_notice(w, "Done", "All synced"); });
    d.confirm();
    EXPECT_TRUE(d.open());
    EXPECT_EQ(d.title(), "Done");
    EXPECT_EQ(opened, 1);  // the overlay never closed in between
}

}  // namespace
}  // namespace easelry::shell

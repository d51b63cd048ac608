/*
 * Checks the two notifiers that a window mirrors, an action and a shown value: setting either
 * calls its listener only if the state changes. Mirror also hands over the value held when it is
 * connected.
 */
#include "app/action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cladogen;

TEST(Action, ChangesReachTheMirrorOnlyWhenTheStateChanges)
{
    TAction action("&Start", false);
    int changes = 0;
    action.OnChange = [&](TAction&) { ++changes; };
    action.SetEnabled(false);
    action.SetChecked(false);
    EXPECT_EQ(changes, 0);
    action.SetEnabled(true);
    action.SetChecked(true);
    action.SetChecked(true);
    // One call for enabling and one for checking; the second SetChecked(true) adds none.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(action.Enabled() && action.Checked());
}

TEST(Shown, MirrorShowsTheValueNowAndEveryChangeOfIt)
{
    TShown<std::string> caption("The Artificial ant");
    caption.Set("before any mirror");
    std::vector<std::string> shown;
    Mirror(caption, [&](const std::string& text) { shown.push_back(text); });
    caption.Set("before any mirror");
    caption.Set("Generation 1");
    caption.Set("Generation 2");
    EXPECT_EQ(shown, (std::vector<std::string>{"before any mirror", "Generation 1", "Generation 2"}));
    EXPECT_EQ(caption.Value(), "Generation 2");
}

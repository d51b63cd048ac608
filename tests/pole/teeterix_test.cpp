/*
 * Tests the cart-pole simulation from its equations of motion and integrators through the failure
 * limits and the run loop to the drawing and the network that picks the push. A cart with two
 * poles keeps its live state in the State array and one with a single pole in the named fields, so
 * the tests fill one or the other according to the mode. The run tests freeze or script the step,
 * which makes the number of counted steps and the jiggle of each step known in advance. The
 * network tests wire a genotype whose outputs depend on bias weights alone, so the cart's state
 * cannot influence the expected push.
 */
#include "pole/teeterix.h"

#include "core/canvas.h"
#include "core/host.h"
#include "evolution/population.h"
#include "genome/genotype.h"
#include "genome/transfer_function.h"
#include "pole/label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace cladogen;

namespace {

constexpr float kAngleLimit = 0.6283152f;  // the float nearest the limit, just above it

// A cart under a fixed action whose Step can be frozen, replaced by a ramp of x (a different
// jiggle at every step) or told to push the cart off the track.
class TTestCart : public TTeeterix {
public:
    explicit TTestCart(bool doublePole, float action = 0) : TTeeterix(doublePole), action_(action)
    {
        Pacing = false;
    }
    // Replaces the base class's control rule with a constant, so the course of a run depends only
    // on the start state and the flags below.
    float GetAction() override { return action_; }
    void Step(float force) override
    {
        // Returns before the off-track check as well, so a frozen cart ignores offTrackAt and
        // keeps its start state until something else ends the run.
        if (frozen)
            return;
        // With everything but x at zero the jiggle of a step is x itself: step 0 gives 0.001, step
        // 99 gives 0.1 and step 999 gives 1.
        if (ramp)
            State = {0.001f * static_cast<float>(Steps + 1), 0, 0, 0, 0, 0};
        else
            TTeeterix::Step(force);
        // Position 3 lies beyond the track limit of 2.4. It goes into both State[0] and X because
        // two poles are judged by the first and a single pole by the second.
        if (Steps == offTrackAt) {
            State[0] = 3;
            X = 3;
        }
    }
    bool frozen = false;
    bool ramp = false;
    // Steps counts up from 0, so -1 matches no step and the cart stays on the track.
    int offTrackAt = -1;

private:
    float action_;
};

// Sums the jiggle of the steps first to last, both included. It adds from the last down because
// float addition depends on the order and the tests compare this sum with JiggleSum for exact
// equality.
float SumOfJiggle(const TTeeterix& cart, int first, int last)
{
    float sum = 0;
    for (int i = last; i >= first; --i)
        sum = sum + cart.Jiggle[static_cast<size_t>(i)];
    return sum;
}

} // namespace

// The two totals differ by PoleMass2, 1.11 - 1.1 = 0.01: a cart with one pole leaves the second
// pole's mass out.
TEST(TeeterixTest, CreateSetsTheConstantsOfEachMode)
{
    TTeeterix two(true);
    EXPECT_FLOAT_EQ(two.PoleMass2, 0.01f);
    EXPECT_FLOAT_EQ(two.PoleLength2, 0.1f);
    EXPECT_FLOAT_EQ(two.PoleMassLength, 0.05f);
    EXPECT_FLOAT_EQ(two.TotalMass, 1.11f);
    // Half the step of the single pole. A control step with two poles integrates twice, so both
    // modes advance 0.02 s for each action.
    EXPECT_EQ(two.TimeStep, 0.01f);
    EXPECT_TRUE(two.Drawing);
    EXPECT_EQ(two.Canvas, nullptr);

    TTeeterix one(false);
    EXPECT_FLOAT_EQ(one.TotalMass, 1.1f);
    EXPECT_EQ(one.TimeStep, 0.02f);
}

// At the start only pole 1 leans, to the right by 0.0785394 rad. Slot 3 of the derivatives is its
// angular acceleration and slot 1 the cart's acceleration, which has the opposite sign because the
// falling pole pushes the cart away.
TEST(TeeterixTest, FromTheTwoPoleStartPole1FallsRightAndTheCartAccelLeft)
{
    TGPTeeterix cart(true);
    cart.Reset();
    TTeeterix::TState d{};
    cart.Derivatives(cart.State, 0, d);
    EXPECT_GT(d[3], 0);
    EXPECT_LT(d[1], 0);

    cart.Step(0);
    EXPECT_GT(cart.Theta1, 0.0785394f);
    EXPECT_LT(cart.XDot, 0);
    // The fields mirror the integrator's state after every step.
    EXPECT_EQ(cart.X, cart.State[0]);
    EXPECT_EQ(cart.Theta1Dot, cart.State[3]);
    EXPECT_EQ(cart.Theta2Dot, cart.State[5]);
}

TEST(TeeterixTest, SinglePoleEulerStepUsesTheVelocitiesFromBeforeTheStep)
{
    TGPTeeterix cart(false);
    cart.Reset();
    cart.StepSinglePole(0);
    // Positions move with the old (zero) velocities; the velocities take the accelerations.
    EXPECT_EQ(cart.X, 0);
    EXPECT_EQ(cart.Theta1, 0.3141576f);
    const double c = std::cos(double(0.3141576f)), s = std::sin(double(0.3141576f));
    // Without force or velocity the pole equation reduces to g sin / (l (4/3 - m cos² / M)) with l
    // = 0.5, m = 0.1 and M = 1.1. That is about 4.85 rad/s², so one step of 0.02 s gives Theta1Dot
    // about 0.097 and XDot about -0.0042.
    const double thetaAcc = 9.81 * s / ((1.3333333333333 - c * c * 0.1 / 1.1) * 0.5);
    EXPECT_NEAR(cart.Theta1Dot, 0.02 * thetaAcc, 1e-5);
    EXPECT_NEAR(cart.XDot, 0.02 * (-0.05 * thetaAcc * c / 1.1), 1e-5);

    cart.StepSinglePole(0);
    // Only the second step moves the angle, by 0.02 times the velocity from the first, about
    // 0.0019 rad. An integrator that updated the velocities first would have moved it one step
    // earlier.
    EXPECT_NEAR(cart.Theta1, 0.3141576f + 0.02 * 0.02 * thetaAcc, 1e-6);
    EXPECT_LT(cart.X, 0);
}

TEST(TeeterixTest, DoublePoleControlStepIsTwoIntegrationSteps)
{
    TGPTeeterix stepped(true), integrated(true);
    stepped.Reset();
    integrated.Reset();
    stepped.StepDoublePole(10);
    for (int i = 0; i < 2; ++i) {
        // The caller supplies the first Runge-Kutta stage. Slots 0, 2 and 4 take the velocities
        // from the state, and Derivatives then fills the accelerations in slots 1, 3 and 5, so the
        // zeros there are placeholders.
        TTeeterix::TState d{integrated.State[1], 0, integrated.State[3], 0, integrated.State[5], 0};
        integrated.Derivatives(integrated.State, 10, d);
        integrated.RungeKutta4(integrated.State, d, 10);
    }
    // Exact equality, since both carts do the same float operations in the same order with the
    // force of 10 held over both halves.
    EXPECT_EQ(stepped.State, integrated.State);
    // Pushed right, the cart moves right and pole 1 is thrown back to the left.
    EXPECT_GT(stepped.XDot, 0);
    EXPECT_LT(stepped.Theta1Dot, 0);
}

// The integration takes sin and cos of each angle from one sincos call; the plain calls, through
// pointers no compiler can merge, must give the same bits: float angles of the poles' range and
// beyond, wide magnitudes where the argument reduction changes, and the special values.
TEST(TeeterixTest, SinCosGivesTheBitsOfSinAndCos)
{
    double (*volatile sine)(double) = std::sin;
    double (*volatile cosine)(double) = std::cos;
    std::mt19937_64 engine(28);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<double> angles = {0.0, -0.0, 0.0785394, 0.6283152, -0.6283152, 1e-300, 1e300,
                                  std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 1'000'000; ++i) {
        angles.push_back(static_cast<double>(static_cast<float>(unit(engine))));
        // The exponent runs from -40 to 39, which gives magnitudes from tiny up to about 5.5e11.
        angles.push_back(std::ldexp(unit(engine), static_cast<int>(engine() % 80) - 40));
    }
    int differ = 0;
    for (const double x : angles) {
        double s = 0, c = 0;
        SinCos(x, s, c);
        const double expectedSine = sine(x), expectedCosine = cosine(x);
        // Comparing bytes tells 0.0 from -0.0 and accepts a NaN that has the same bits, neither of
        // which == would do. Only the first five differences are printed, but all are counted.
        if (std::memcmp(&s, &expectedSine, sizeof s) != 0 || std::memcmp(&c, &expectedCosine, sizeof c) != 0)
            if (++differ <= 5)
                ADD_FAILURE() << std::hexfloat << x;
    }
    EXPECT_EQ(differ, 0);
}

TEST(TeeterixTest, RungeKuttaFollowsTheFreeFallOfThePoles)
{
    // Halving the step must bring the result closer: the integrator is consistent, and with
    // fourth order the error shrinks by far more than the step.
    auto fall = [](int substeps) {
        TTeeterix cart(true);
        cart.State = {0, 0, 0.0785394f, 0, 0.05f, 0};
        // The fall lasts 0.08 s whatever the number of substeps: one of 0.08, two of 0.04 or
        // sixteen of 0.005. Only then can the end states be compared.
        cart.TimeStep = 0.08f / static_cast<float>(substeps);
        for (int i = 0; i < substeps; ++i) {
            TTeeterix::TState d{cart.State[1], 0, cart.State[3], 0, cart.State[5], 0};
            cart.Derivatives(cart.State, 0, d);
            cart.RungeKutta4(cart.State, d, 0);
        }
        return cart.State;
    };
    const auto coarse = fall(1), fine = fall(2), finest = fall(16);
    // Starts at index 2 to look at the poles and leave out the cart. Halving the step of a fourth
    // order method cuts the error by about 16, so asking for 4 leaves room for float rounding.
    for (size_t i = 2; i < 6; ++i)
        EXPECT_LT(std::fabs(fine[i] - finest[i]), std::fabs(coarse[i] - finest[i]) / 4) << i;
    EXPECT_GT(finest[2], 0.0785394f);
}

struct TFailCase {
    bool doublePole;
    int field;  // state index: 0 x, 2 theta1, 4 theta2
    float value;
    bool failed;
};

class TeeterixFailedTest : public testing::TestWithParam<TFailCase> {};

TEST_P(TeeterixFailedTest, ComparesStrictlyAtFullPrecision)
{
    const TFailCase& c = GetParam();
    TTeeterix cart(c.doublePole);
    if (c.doublePole) {
        cart.State[static_cast<size_t>(c.field)] = c.value;
    } else {
        // One pole reads the fields; the integrator state is ignored.
        (c.field == 0 ? cart.X : cart.Theta1) = c.value;
        // 10 exceeds both limits, so a single-pole cart that read State would fail even in the
        // rows that expect it to stand.
        cart.State[static_cast<size_t>(c.field)] = 10;
    }
    EXPECT_EQ(cart.Failed(), c.failed);
}

// The largest floats still inside the limits. Together with the next float up they bracket each
// limit: a limit narrowed to float would equal kAngleLimit or 2.4f, and a strict comparison would
// then let those values pass, while at double precision they lie above it and fail.
const float kBelowLimit = std::nextafter(kAngleLimit, 0.0f);
const float kBelowTrack = std::nextafter(2.4f, 0.0f);

INSTANTIATE_TEST_SUITE_P(Limits, TeeterixFailedTest,
                         testing::Values(TFailCase{true, 2, kBelowLimit, false}, TFailCase{true, 2, kAngleLimit, true},
                                         TFailCase{true, 2, -kBelowLimit, false}, TFailCase{true, 2, -kAngleLimit, true},
                                         TFailCase{true, 4, kBelowLimit, false}, TFailCase{true, 4, -kAngleLimit, true},
                                         TFailCase{true, 0, kBelowTrack, false}, TFailCase{true, 0, -2.4f, true},
                                         TFailCase{false, 2, kBelowLimit, false}, TFailCase{false, 2, kAngleLimit, true},
                                         TFailCase{false, 0, -kBelowTrack, false}, TFailCase{false, 0, 2.4f, true}));

// The table above rests on these three relations. If a constant changes so that its float lands
// below the limit, the rows expecting failure no longer hold.
TEST(TeeterixTest, TheNearestFloatToTheAngleLimitLiesAboveIt)
{
    EXPECT_GT(double(kAngleLimit), 0.6283152);
    EXPECT_LT(double(kBelowLimit), 0.6283152);
    EXPECT_GT(double(2.4f), 2.4);
}

TEST(TeeterixTest, SinglePoleIgnoresTheSecondPole)
{
    TTeeterix cart(false);
    // 1 rad is beyond the angle limit, so reading the second pole from either place would make the
    // cart fail.
    cart.Theta2 = 1;
    cart.State[4] = 1;
    EXPECT_FALSE(cart.Failed());
}

TEST(TeeterixRunTest, FailingOnTheFirstStepReturnsZero)
{
    TTestCart cart(true);
    // Pole 1 starts at 0.7 rad, already past the limit, so the first step ends in failure. That
    // step is not counted, yet its jiggle is recorded: 0.7 + 0.5 = 1.2, and the fall adds a little
    // more.
    cart.State = {0, 0, 0.7f, 0.5f, 0, 0};
    EXPECT_EQ(cart.Run(1000), 0);
    EXPECT_EQ(cart.Steps, 0);
    EXPECT_GT(cart.Jiggle[0], 1.2f);
    EXPECT_EQ(cart.JiggleSum, 0);
}

TEST(TeeterixRunTest, ExactlyHundredStepsSumTheJiggleOfSteps0To99)
{
    TTestCart cart(true);
    cart.ramp = true;
    // The step taken when Steps is 100 leaves the track, so steps 0 to 99 count. Their jiggle is
    // 0.001 * (1 + 2 + ... + 100) = 5.05.
    cart.offTrackAt = 100;
    EXPECT_EQ(cart.Run(1000), 100);
    EXPECT_EQ(cart.Jiggle[0], 0.001f);
    EXPECT_EQ(cart.JiggleSum, SumOfJiggle(cart, 0, 99));
    EXPECT_NEAR(cart.JiggleSum, 5.05, 1e-4);
    // The failing step's jiggle is recorded but not summed.
    EXPECT_EQ(cart.Jiggle[100], 3);
}

TEST(TeeterixRunTest, NinetyNineStepsLeaveNoJiggleSum)
{
    TTestCart cart(true);
    cart.ramp = true;
    // One counted step fewer than a hundred, the smallest number for which a sum is made.
    cart.offTrackAt = 99;
    EXPECT_EQ(cart.Run(1000), 99);
    EXPECT_EQ(cart.JiggleSum, 0);
}

TEST(TeeterixRunTest, ReachingMaxStepsSumsTheLastHundredSteps)
{
    TTestCart cart(true);
    cart.ramp = true;
    EXPECT_EQ(cart.Run(1000), 1000);
    // Nothing failed here, so the window ends at step 999, the last one: 0.001 * (901 + ... +
    // 1000) = 95.05.
    EXPECT_EQ(cart.JiggleSum, SumOfJiggle(cart, 900, 999));
    EXPECT_NEAR(cart.JiggleSum, 95.05, 1e-3);
}

TEST(TeeterixRunTest, RunsBeyondThousandStepsLeaveNoJiggleSum)
{
    for (int maxSteps : {1001, 4000, 100000}) {
        TTestCart cart(true);
        // Frozen at x = 0.1 the jiggle is 0.1 at every step, so a sum over a hundred steps would
        // be near 10 and a result of 0 shows that none was made.
        cart.State = {0.1f, 0, 0, 0, 0, 0};
        cart.frozen = true;
        EXPECT_EQ(cart.Run(maxSteps), maxSteps);
        EXPECT_EQ(cart.JiggleSum, 0) << maxSteps;
        EXPECT_EQ(cart.Jiggle[1000], 0.1f);
    }
}

TEST(TeeterixRunTest, ThePDRuleKeepsASinglePoleUpForAWhile)
{
    TTeeterix controlled(false), free(false);
    controlled.Pacing = free.Pacing = false;
    controlled.Theta1 = free.Theta1 = 0.1f;
    // The rule still chooses a direction but has no force behind it, so both carts run the same
    // code and differ only in the push.
    free.ForceMagnitude = 0;
    const int unaided = free.Run(1000);
    EXPECT_GT(unaided, 0);
    EXPECT_GT(controlled.Run(1000), unaided);
}

TEST(TeeterixRunTest, ShutdownEndsTheRunWithoutCountingTheStep)
{
    THeadlessHost host;
    host.Terminate();
    SetHost(&host);
    TTestCart cart(true);
    // An upright frozen cart cannot fail, which leaves the terminated host as the only thing that
    // ends the run before 1000.
    cart.frozen = true;
    const int steps = cart.Run(1000);
    // The host is a local object, so it is unregistered before it goes out of scope.
    SetHost(nullptr);
    EXPECT_EQ(steps, 0);
}

TEST(TeeterixDrawTest, DrawsTrackCartPolesAndForce)
{
    // The expected pixels follow from 105 pixels to a unit of length. The cart's centre is 2.4 *
    // 105 + 50 = 302, pole 1 is 105 pixels long, pole 2 is 10 after truncating 10.5, its guide is
    // 52 after truncating 52.5, and a force of 10 spans 157.
    TRecordingCanvas canvas(600, 169);
    TTextLabel label;
    TTeeterix cart(true);
    cart.Canvas = &canvas;
    cart.TimeLabel = &label;
    cart.LastForce = 10;
    cart.Steps = 250;
    cart.Draw();

    using TOp = TRecordingCanvas::TOp;
    struct TExpected {
        TOp op;
        int x1, y1, x2, y2;
        TColor color;
        int width;
    };
    // Cart centre at 302, cart top at row 129.
    const std::vector<TExpected> expected = {
        {TOp::Rectangle, 0, 0, 600, 169, clBlack, 1},    // clear
        {TOp::Rectangle, 24, 149, 580, 155, clBlack, 1}, // track
        {TOp::Rectangle, 275, 129, 328, 150, clBlack, 1},
        {TOp::LineTo, 276, 129, 276, 24, clBlack, 4},    // pole 1
        {TOp::LineTo, 328, 129, 328, 77, clBlue, 1},     // guide, five times pole 2
        {TOp::LineTo, 328, 129, 328, 119, clBlack, 4},   // pole 2
        {TOp::LineTo, 302, 139, 459, 139, clRed, 2},     // force
    };
    // Turns the recorded calls into segments that carry the pen in use. A LineTo starts where the
    // latest MoveTo went and does not update that point itself, so a line needs its own MoveTo
    // before it. Other calls are skipped.
    std::vector<TExpected> drawn;
    int lastX = 0, lastY = 0;
    for (const auto& call : canvas.Calls) {
        if (call.Op == TOp::MoveTo) {
            lastX = call.X1;
            lastY = call.Y1;
        } else if (call.Op == TOp::LineTo) {
            drawn.push_back({call.Op, lastX, lastY, call.X1, call.Y1, call.Pen.Color, call.Pen.Width});
        } else if (call.Op == TOp::Rectangle) {
            drawn.push_back({call.Op, call.X1, call.Y1, call.X2, call.Y2, call.Pen.Color, call.Pen.Width});
        }
    }
    // Must stop the test on a mismatch, because the loop indexes both lists by the expected size.
    ASSERT_EQ(drawn.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(drawn[i].op, expected[i].op) << i;
        EXPECT_EQ(drawn[i].x1, expected[i].x1) << i;
        EXPECT_EQ(drawn[i].y1, expected[i].y1) << i;
        EXPECT_EQ(drawn[i].x2, expected[i].x2) << i;
        EXPECT_EQ(drawn[i].y2, expected[i].y2) << i;
        EXPECT_EQ(drawn[i].color, expected[i].color) << i;
        EXPECT_EQ(drawn[i].width, expected[i].width) << i;
    }
    // The force is drawn last in red with width 2, so this shows that Draw restores the pen.
    EXPECT_EQ(canvas.Pen.Color, clBlack);
    EXPECT_EQ(canvas.Pen.Width, 1);
    EXPECT_EQ(label.Caption(), "2.50 s");
}

TEST(TeeterixDrawTest, SinglePoleTiltedLeftAndPushedLeft)
{
    TRecordingCanvas canvas(600, 169);
    TTeeterix cart(false);
    cart.Canvas = &canvas;
    cart.X = -1;
    cart.Theta1 = -0.5f;
    cart.LastForce = -10;
    cart.Draw();
    std::vector<std::pair<int, int>> ends;
    for (const auto& call : canvas.Calls)
        if (call.Op == TRecordingCanvas::TOp::LineTo)
            ends.emplace_back(call.X1, call.Y1);
    // cx = Trunc(1.4 * 105) + 50 = 197; the pole of 105 px at -0.5 rad.
    ASSERT_EQ(ends.size(), 2u);
    // 105 * sin 0.5 = 50.3 and 105 * cos 0.5 = 92.1, both truncated. Only two lines appear because
    // a single pole has neither guide nor second pole.
    EXPECT_EQ(ends[0], std::make_pair(197 - 50, 129 - 92));
    EXPECT_EQ(ends[1], std::make_pair(197 - 157, 139));
}

TEST(TeeterixDrawTest, RunDrawsEveryStepOnlyWhileDrawing)
{
    TRecordingCanvas canvas;
    TTestCart cart(true);
    cart.frozen = true;
    cart.Canvas = &canvas;
    cart.Run(5);
    auto frames = [&canvas] {
        // Counts Refresh calls, one for each frame drawn; the comparison adds 0 or 1.
        int n = 0;
        for (const auto& call : canvas.Calls)
            n += call.Op == TRecordingCanvas::TOp::Refresh;
        return n;
    };
    EXPECT_EQ(frames(), 5);
    canvas.Calls.clear();
    cart.Drawing = false;
    cart.Run(5);
    EXPECT_EQ(frames(), 0);
}

TEST(GPTeeterixTest, ResetPutsTheCartIntoTheStartState)
{
    TGPTeeterix two(true);
    // Values unlike the start state in every slot, so one that Reset skipped would show.
    two.State = {1, 2, 3, 4, 5, 6};
    two.Reset();
    EXPECT_EQ(two.State, (TTeeterix::TState{0, 0, 0.0785394f, 0, 0, 0}));

    TGPTeeterix one(false);
    one.X = one.XDot = one.Theta1Dot = 1;
    one.Reset();
    EXPECT_EQ(one.X, 0);
    EXPECT_EQ(one.XDot, 0);
    EXPECT_EQ(one.Theta1, 0.3141576f);
    EXPECT_EQ(one.Theta1Dot, 0);
}

namespace {

// A network whose outputs are the sigmoid of the bias times a chosen weight per output.
class GPTeeterixNetworkTest : public testing::Test {
protected:
    GPTeeterixNetworkTest() { population.UseFitnessMonitor = false; }

    // Builds a network with the bias as its last input. Inputs have the ids 0 to inputs - 1 and
    // outputs follow, so HeadId - inputs is the output's index. Weights from the other inputs are
    // zero, which makes each output depend on its bias weight alone.
    TGenotype& Network(int inputs, const std::vector<double>& biasWeights)
    {
        genotype.CreateInitialNetwork(inputs, static_cast<int>(biasWeights.size()));
        for (TConnect* connect : genotype.Connects) {
            connect->Enabled = true;
            connect->Weight = connect->TailId == inputs - 1
                                  ? biasWeights[static_cast<size_t>(connect->HeadId - inputs)]
                                  : 0.0;
        }
        for (TNode* node : genotype.Nodes)
            node->TransferFunction = TransferFunctionList()->Objects(0);
        genotype.PreparePhenotype();
        return genotype;
    }

    ~GPTeeterixNetworkTest() override { genotype.ClearGenes(); }

    // Declared before the genotype, which points to it: members are destroyed in reverse order, so
    // the genotype goes first.
    TNEATPopulation population;
    TGenotype genotype{&population};
};

} // namespace

struct TInputCase {
    bool doublePole;
    bool withVelocities;
    std::vector<double> expected;  // from the state (x, x', t1, t1', t2, t2') = (1.2, 0.4, 0.26, -0.2, -0.13, 0.6)
};

class GPTeeterixInputTest : public GPTeeterixNetworkTest, public testing::WithParamInterface<TInputCase> {};

TEST_P(GPTeeterixInputTest, FeedsTheStateOfItsModeAndTheBias)
{
    const TInputCase& c = GetParam();
    // One more input than the expected values, for the bias in the last place.
    const int inputs = static_cast<int>(c.expected.size()) + 1;
    TGPTeeterix cart(c.doublePole);
    cart.WithVelocities = c.withVelocities;
    cart.Genotype = &Network(inputs, {0.0});
    const TTeeterix::TState state{1.2f, 0.4f, 0.26f, -0.2f, -0.13f, 0.6f};
    if (c.doublePole) {
        cart.State = state;
    } else {
        cart.X = state[0];
        cart.XDot = state[1];
        cart.Theta1 = state[2];
        cart.Theta1Dot = state[3];
    }
    cart.GetAction();
    for (size_t i = 0; i < c.expected.size(); ++i)
        EXPECT_NEAR(genotype.GetInput(static_cast<int>(i)), c.expected[i], 1e-6) << i;
    EXPECT_EQ(genotype.GetInput(inputs - 1), 1.0);
    EXPECT_TRUE(genotype.Inputs.Items(inputs - 1)->IsBias);
    // The test set only State, so the value in this field shows that GetAction copies the state
    // into the fields with two poles.
    if (c.doublePole) {
        EXPECT_EQ(cart.Theta2Dot, 0.6f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, GPTeeterixInputTest,
    testing::Values(TInputCase{true, true, {0.5, 0.5, -0.25, 0.3, -0.1, 0.2}},
                    TInputCase{true, false, {0.25, 0.5, -0.25}},
                    TInputCase{false, true, {0.5, 0.5, -0.1, 0.2}},
                    TInputCase{false, false, {0.5, 0.5}}));

struct TPushCase {
    std::vector<double> biasWeights;
    float action;
};

class GPTeeterixPushTest : public GPTeeterixNetworkTest, public testing::WithParamInterface<TPushCase> {};

TEST_P(GPTeeterixPushTest, OutputsChooseTheDirection)
{
    const TPushCase& c = GetParam();
    TGPTeeterix cart(true);
    cart.WithVelocities = true;
    cart.Pacing = false;
    cart.Drawing = false;
    // Seven inputs: six state values and the bias. The number of bias weights sets the number of
    // outputs, and with it whether the sign of one output or the comparison of two decides the
    // push.
    cart.Genotype = &Network(7, c.biasWeights);
    cart.Reset();
    EXPECT_EQ(cart.GetAction(), c.action);
    cart.Reset();
    cart.Run(1);
    EXPECT_EQ(cart.LastForce, 10 * c.action);
}

INSTANTIATE_TEST_SUITE_P(Outputs, GPTeeterixPushTest,
                         testing::Values(TPushCase{{0.0}, 1.0f},        // exactly 0: push right
                                         TPushCase{{1e-3}, -1.0f},      // any positive value: left
                                         TPushCase{{-0.5}, 1.0f},
                                         TPushCase{{0.3, 0.3}, -1.0f},  // output 1 >= output 0: left
                                         TPushCase{{0.2, 0.5}, -1.0f},
                                         TPushCase{{0.5, 0.2}, 1.0f}));

TEST(GPTeeterixTest, NetworkValuesCarryOverBetweenSteps)
{
    // A recurrent loop on the output holds its value from one control step to the next.
    TNEATPopulation population;
    population.UseFitnessMonitor = false;
    // With these two settings the output's loop onto itself is the connection at index 0, and no
    // input can contribute to the output.
    population.ConnectNodesOfInitialPop = false;
    population.ConnectOutputOfInitialPop = true;
    TGenotype genotype(&population);
    genotype.CreateInitialNetwork(7, 1);
    TConnect* loop = genotype.Connects.Items(0);
    loop->Enabled = true;
    loop->Weight = 1;
    genotype.PreparePhenotype();
    TGPTeeterix cart(true);
    cart.WithVelocities = true;
    cart.Genotype = &genotype;
    cart.Reset();
    // Node 7 is the output, since the seven inputs take ids 0 to 6. The value is planted after
    // Reset; if it were lost before the network runs, the output would be 0 and the push would go
    // right, +1 instead of -1.
    genotype.Nodes.Items(7)->Value = 0.5;
    genotype.Nodes.Items(7)->OldValue = 0.5;
    EXPECT_EQ(cart.GetAction(), -1.0f);
    EXPECT_GT(genotype.GetOutput(0), 0);
    genotype.ClearGenes();
}

TEST(GPTeeterixTest, WithoutAGenotypeGetActionFails)
{
    TGPTeeterix cart(true);
    EXPECT_THROW(cart.GetAction(), std::exception);
}

"""Balances a pole on a cart: the simulation and the fitness in plain Python.

    python3 pole.py [--seed S] [--steps N] [--generations G]

The cart moves on a track 4.8 m long; the network sees the cart's position and speed and the
pole's angle and angular speed, and pushes the cart left or right with 10 N at every step of
20 ms. A genome's fitness is the number of steps it keeps the pole within 12 degrees of upright
and the cart on the track, up to --steps, summed over four starts.
"""

import argparse
import math

import cladogen

GRAVITY = 9.8
CART_MASS = 1.0
POLE_MASS = 0.1
HALF_POLE = 0.5  # m
FORCE = 10.0  # N
TAU = 0.02  # s
TRACK = 2.4  # m either side
ANGLE = 12 * math.pi / 180


# (cart position in m, pole angle in radians) at the start
STARTS = [(0.0, 0.1), (0.0, -0.1), (1.0, 0.05), (-1.0, -0.05)]


def balance(net, steps, start=(0.0, 0.05)):
    """Steps the network keeps the pole up from a start."""
    x, theta = start
    x_dot = theta_dot = 0.0
    total_mass = CART_MASS + POLE_MASS
    net.reset()
    for step in range(steps):
        push = net.activate([1.0, x / TRACK, x_dot / 2.0, theta / ANGLE, theta_dot / 2.0])[0]
        force = FORCE if push > 0.0 else -FORCE
        cos, sin = math.cos(theta), math.sin(theta)
        temp = (force + POLE_MASS * HALF_POLE * theta_dot * theta_dot * sin) / total_mass
        theta_acc = (GRAVITY * sin - cos * temp) / (
            HALF_POLE * (4.0 / 3.0 - POLE_MASS * cos * cos / total_mass))
        x_acc = temp - POLE_MASS * HALF_POLE * theta_acc * cos / total_mass
        x += TAU * x_dot
        x_dot += TAU * x_acc
        theta += TAU * theta_dot
        theta_dot += TAU * theta_acc
        if abs(x) > TRACK or abs(theta) > ANGLE:
            return step
    return steps


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--steps", type=int, default=1000)
    parser.add_argument("--generations", type=int, default=50)
    args = parser.parse_args()

    population = cladogen.Population(5, 1, seed=args.seed, bias=True, PopulationSize=100,
                                     GenerationsToRun=args.generations, TargetFitness=len(STARTS) * args.steps,
                                     AllowRecurrentLinks=False, ActivationIterations=0)

    def progress(record):
        print(f"generation {record.generation:3d}: best {record.best:6.0f} steps, {record.species} species")

    def fitness(net):
        return sum(balance(net, args.steps, start) for start in STARTS)

    result = population.run(fitness, reporters=progress)
    champion = result.champion.network()
    tests = [balance(champion, args.steps, (x, angle)) for x in (-1.5, 0.0, 1.5) for angle in (-0.15, 0.0, 0.15)]
    print(f"{'Balanced' if result.won else 'Not balanced'} after {result.generations} generations; "
          f"the champion from nine other starts: {tests} steps")
    return 0 if result.won else 1


if __name__ == "__main__":
    raise SystemExit(main())

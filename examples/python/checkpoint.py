"""A run that can be halted and resumed exactly: stop it with Ctrl-C (or --halt-after), start it
again with the same command, and it goes on where it stopped, bit for bit.

    python3 checkpoint.py [--checkpoint FILE] [--halt-after N]

The state is written to the checkpoint file after every generation, replacing it whole, so a
crash leaves the previous one. A finished run removes it, so the next start begins afresh.
"""

import argparse
import os
import sys

import cladogen

CASES = [((0.0, 0.0), 0.0), ((1.0, 0.0), 1.0), ((0.0, 1.0), 1.0), ((1.0, 1.0), 0.0)]


def fitness(net):
    error = 0.0
    for (a, b), target in CASES:
        net.reset()
        error += abs(target - net.activate([1.0, a, b])[0])
    return (4 - error) ** 2


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--checkpoint", default="xor.checkpoint")
    parser.add_argument("--halt-after", type=int, default=None, help="stop after N generations of this start")
    args = parser.parse_args()

    def progress(record):
        print(f"generation {record.generation:3d}: best {record.best:.4f}")

    run = dict(generations=args.halt_after, reporters=[progress], checkpoint=args.checkpoint)
    try:
        if os.path.exists(args.checkpoint):
            print(f"resuming from {args.checkpoint}")
            result = cladogen.Population.resume(args.checkpoint, fitness, **run)
        else:
            population = cladogen.Population(3, 1, seed=2, bias=True, PopulationSize=150, GenerationsToRun=100,
                                             TargetFitness=15.0, AllowRecurrentLinks=False,
                                             ActivationIterations=0)
            result = population.run(fitness, **run)
    except KeyboardInterrupt:
        print(f"stopped; the run goes on from {args.checkpoint} when started again", file=sys.stderr)
        return 130
    if not result.finished:
        print(f"halted at generation {result.generations}; start again to go on")
        return 0
    os.remove(args.checkpoint)
    print(f"{'Won' if result.won else 'Not won'} after {result.generations} generations, "
          f"best fitness {result.champion.fitness:.4f}")
    return 0


if __name__ == "__main__":
    raise SystemExit(main())

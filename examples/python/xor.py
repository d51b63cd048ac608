"""Evolves a network that computes the exclusive-or of two bits, prints its answers and saves it.

    python3 xor.py [--seed S] [--threads N] [--save FILE]

The fitness is the one Paritex uses: with the same seed and settings this script evolves the
same networks as `paritex --headless --seed S --runs 1`, generation for generation.
"""

import argparse

import cladogen

CASES = [((0.0, 0.0), 0.0), ((1.0, 0.0), 1.0), ((0.0, 1.0), 1.0), ((1.0, 1.0), 0.0)]


def fitness(net):
    """Four hits win (16); below that, smaller errors on the misses rank higher."""
    error_sum = 0.0
    hits = 0
    for (a, b), target in CASES:
        net.reset()
        output = net.activate([1.0, a, b])[0]  # input 0 is the bias
        error = abs(target - output)
        if (target > 0.5) == (output > 0.5):
            hits += 1
            error = 0.0
        error_sum += error
    return 16.0 if hits == 4 else (4 - error_sum) * (4 - error_sum)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--save", default="xor_champion.cgen", help="a .cgen or .TALMO file")
    args = parser.parse_args()

    population = cladogen.Population(
        3, 1, seed=args.seed, bias=True,
        PopulationSize=150, GenerationsToRun=300, TargetFitness=16, SurvivalThreshold=0.2,
        MinSpeciesRelatedness=2.5, TournamentSize=14, AllowRecurrentLinks=False,
        ActivationIterations=0,  # as many passes as the network has levels, less one
    )

    def progress(record):
        print(f"generation {record.generation:3d}: best {record.best:5.2f}, average {record.average:5.2f}, "
              f"{record.species} species")

    result = population.run(fitness, threads=args.threads, reporters=[progress])
    champion = result.champion
    network = champion.network()
    for (a, b), target in CASES:
        network.reset()
        print(f"{a:.0f} xor {b:.0f} = {target:.0f}: network says {network.activate([1.0, a, b])[0]:6.3f}")
    champion.save(args.save)
    print(f"{'Won' if result.won else 'Not won'} after {result.generations} generations "
          f"({result.evaluations} evaluations); {champion!r} saved to {args.save}")
    return 0 if result.won else 1


if __name__ == "__main__":
    raise SystemExit(main())

"""The Python module's cost next to the engine run from C++, in one process (run by
cladogen_python_bench, which provides cxx_reference).

Per evaluation: a fitness that only notes the clock is called by the engine and by a plain Python
loop; the median time from one call to the next, engine against loop, is what the engine adds to
a Python fitness beyond the call itself (the hand-over of the network, the GIL, the result's
check). Per generation: XOR at population 150 with a Python fitness that activates the four
cases, against the same generations with the C++ fitness (the runs breed the same networks,
generation for generation). Rounds alternate the contenders; the medians are printed.
"""

import statistics
import sys
import time
import timeit

import cladogen
import cxx_reference

SEED = 5
GENERATIONS = 100
POPULATION = 150
PARITEX = dict(PopulationSize=POPULATION, GenerationsToRun=GENERATIONS, TargetFitness=1e9,
               MinSpeciesRelatedness=2.5, TournamentSize=14, ActivationIterations=0, AllowRecurrentLinks=False,
               SurvivalThreshold=0.2)
CASES = [((0.0, 0.0), 0.0), ((1.0, 0.0), 1.0), ((0.0, 1.0), 1.0), ((1.0, 1.0), 0.0)]


def xor_fitness(net):
    error_sum = 0.0
    hits = 0
    for (a, b), target in CASES:
        net.reset()
        output = net.activate([1.0, a, b])[0]
        error = abs(target - output)
        if (target > 0.5) == (output > 0.5):
            hits += 1
            error = 0.0
        error_sum += error
    return 16.0 if hits == 4 else (4 - error_sum) * (4 - error_sum)


def empty(net):
    return 1.0


def python_generation(fitness, threads=1):
    population = cladogen.Population(3, 1, seed=SEED, bias=True, **PARITEX)
    result = population.run(fitness, threads=threads)
    assert result.generations == GENERATIONS
    return sum(record.seconds for record in result.history) / (GENERATIONS + 1)


def gaps(stamps):
    return statistics.median(b - a for a, b in zip(stamps, stamps[1:])) * 1e-9


def engine_gap():
    """Seconds from one fitness call to the next when the engine calls them (within generations)."""
    stamps = []

    def noting(net, clock=time.perf_counter_ns, note=stamps.append):
        note(clock())
        return 1.0

    cladogen.Population(3, 1, seed=SEED, bias=True, **dict(PARITEX, GenerationsToRun=20)).run(noting)
    return gaps(stamps)


def loop_gap(net, count=3000):
    """The same from a Python loop calling it."""
    stamps = []

    def noting(net, clock=time.perf_counter_ns, note=stamps.append):
        note(clock())
        return 1.0

    for _ in range(count):
        noting(net)
    return gaps(stamps)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 7
    population = cladogen.Population(3, 1, seed=SEED, bias=True, **dict(PARITEX, GenerationsToRun=1))
    net = population.run(xor_fitness).champion.network()
    activate = timeit.timeit("net.activate(row)", globals={"net": net, "row": [1.0, 0.0, 1.0]}, number=200_000) / 200_000
    empty_call = timeit.timeit("f(net)", globals={"f": empty, "net": net}, number=200_000) / 200_000
    figures = {name: [] for name in ("loop gap", "engine gap", "python constant", "c++ constant", "python xor",
                                     "c++ xor", "python xor, 4 threads")}
    for _ in range(rounds):
        figures["loop gap"].append(loop_gap(net))
        figures["engine gap"].append(engine_gap())
        figures["python constant"].append(python_generation(empty))
        figures["c++ constant"].append(cxx_reference.constant_generation(SEED, GENERATIONS))
        figures["python xor"].append(python_generation(xor_fitness))
        figures["c++ xor"].append(cxx_reference.xor_generation(SEED, GENERATIONS))
        figures["python xor, 4 threads"].append(python_generation(xor_fitness, threads=4))
    median = {name: statistics.median(values) for name, values in figures.items()}
    print(f"cladogen {cladogen.__version__}, Python {sys.version.split()[0]}, {rounds} rounds, medians")
    print(f"empty Python function call from a loop:      {empty_call * 1e9:8.0f} ns")
    print(f"call to call, fitness called by a loop:      {median['loop gap'] * 1e9:8.0f} ns")
    print(f"call to call, fitness called by the engine:  {median['engine gap'] * 1e9:8.0f} ns")
    print(f"  the engine adds per evaluation:            {(median['engine gap'] - median['loop gap']) * 1e9:8.0f} ns")
    print(f"Network.activate of three inputs:            {activate * 1e9:8.0f} ns per call")
    print(f"XOR generation, population {POPULATION}, Python fitness: {median['python xor'] * 1e3:7.3f} ms")
    print(f"XOR generation, population {POPULATION}, C++ fitness:    {median['c++ xor'] * 1e3:7.3f} ms "
          f"(Python {median['python xor'] / median['c++ xor']:.2f}x)")
    print(f"XOR generation, Python fitness on 4 threads:  {median['python xor, 4 threads'] * 1e3:7.3f} ms")
    print(f"generation with constant fitness: Python {median['python constant'] * 1e3:.3f} ms, "
          f"C++ {median['c++ constant'] * 1e3:.3f} ms")


if __name__ == "__main__":
    main()

import os
import pathlib

import pytest

import cladogen

BUILD = pathlib.Path(os.environ.get("CLADOGEN_BUILD", pathlib.Path(__file__).resolve().parents[2] / "build"))
SOURCE = pathlib.Path(os.environ.get("CLADOGEN_SOURCE", pathlib.Path(__file__).resolve().parents[2]))

# Paritex's settings, so that a run here is the run of `paritex --headless` with the same seed.
PARITEX = dict(PopulationSize=150, GenerationsToRun=300, TargetFitness=16, MinSpeciesRelatedness=2.5,
               TournamentSize=14, ActivationIterations=0, AllowRecurrentLinks=False, SurvivalThreshold=0.2)

XOR_CASES = [((0.0, 0.0), 0.0), ((1.0, 0.0), 1.0), ((0.0, 1.0), 1.0), ((1.0, 1.0), 0.0)]


def xor_fitness(net):
    """Paritex's XOR fitness, number for number: a hit counts no error, four hits win."""
    error_sum = 0.0
    hits = 0
    for (a, b), target in XOR_CASES:
        net.reset()
        output = net.activate([1.0, a, b])[0]
        error = abs(target - output)
        if (target > 0.5) == (output > 0.5):
            hits += 1
            error = 0.0
        error_sum += error
    return 16.0 if hits == 4 else (4 - error_sum) * (4 - error_sum)


def small_xor(seed=3, **settings):
    """A quick population: short runs that do not usually win, so every generation is run."""
    values = dict(PARITEX, PopulationSize=60, GenerationsToRun=12, TargetFitness=1000.0)
    values.update(settings)
    return cladogen.Population(3, 1, seed=seed, bias=True, **values)


def exact(history):
    """The history without the wall times, which no two runs share."""
    return [record._replace(seconds=0.0) for record in history]


@pytest.fixture
def fitness():
    return xor_fitness

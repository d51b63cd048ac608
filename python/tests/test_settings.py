import math

import pytest

import cladogen


def test_settings_lists_every_published_setting_with_its_default():
    table = {setting.name: setting for setting in cladogen.settings()}
    assert table["PopulationSize"].default == 150
    assert table["PopulationSize"].type == "integer"
    assert table["SelectionType"].default == "stSpecies"
    assert table["DoublePrecisionSigmoid"].default is False
    assert table["ReproduceMutateRate"].range == "0 to 1"
    population = cladogen.Population(2, 1, seed=1)
    assert set(population.settings) == set(table)


@pytest.mark.parametrize("name", ["PopulationSize", "populationsize", "POPULATIONSIZE", "population_size"])
def test_names_in_any_case_with_or_without_underscores(name):
    population = cladogen.Population(2, 1, seed=1, **{name: 40})
    assert population.get("PopulationSize") == 40
    assert population.get(name) == 40


@pytest.mark.parametrize("typo, nearest", [
    ("PopulatonSize", "PopulationSize"),
    ("generations_to_rum", "GenerationsToRun"),
    ("targetfitnes", "TargetFitness"),
])
def test_an_unknown_name_names_the_nearest(typo, nearest):
    with pytest.raises(ValueError, match=f"unknown setting '{typo}'.*{nearest}"):
        cladogen.Population(2, 1, **{typo: 1})


@pytest.mark.parametrize("name, value, expected", [
    ("ReproduceMutateRate", 1.5, "from 0 to 1"),
    ("PopulationSize", 0, "from 1 to 1000000"),
    ("SurvivalThreshold", 1.0, "above 0 and below 1"),
    ("SelectionType", "stRandom", "stFitProp, stSpecies"),
    ("MaxLinkWeight", math.inf, "number"),
    ("AllowRecurrentLinks", "maybe", "true or false"),
])
def test_a_value_out_of_range_names_the_range(name, value, expected):
    with pytest.raises(ValueError, match=f"{name}.*{expected}"):
        cladogen.Population(2, 1, **{name: value})


def test_values_keep_their_types_and_bits():
    population = cladogen.Population(4, 2, seed=1, SelectionType="stTournament", MutateCrossed=False,
                                     TargetFitness=0.1 + 0.2, SpeciesFitnessMethod=1)
    assert population.get("SelectionType") == "stTournament"
    assert population.get("SpeciesFitnessMethod") == "sfmHighestFitness"
    assert population.get("MutateCrossed") is False
    assert population.get("TargetFitness") == 0.1 + 0.2
    assert (population.inputs, population.outputs) == (4, 2)
    population.set(target_fitness=3, mutate_crossed=True)
    assert population.settings["TargetFitness"] == 3.0 and population.settings["MutateCrossed"] is True


def test_bad_arguments():
    with pytest.raises(TypeError):
        cladogen.Population(2, 1, InputNodeCount=3)
    with pytest.raises(TypeError):
        cladogen.Population(2, 1, PopulationSize=[1])
    with pytest.raises(ValueError, match="InputNodeCount"):
        cladogen.Population(0, 1)
    with pytest.raises(ValueError, match="seed"):
        cladogen.Population(2, 1, seed=-1)
    with pytest.raises(ValueError, match="UseFitnessMonitor"):
        cladogen.Population(2, 1, UseFitnessMonitor=False)


def test_a_seed_is_drawn_when_none_is_given():
    population = cladogen.Population(2, 1)
    assert isinstance(population.seed, int)
    assert f"seed={population.seed}" in repr(population)

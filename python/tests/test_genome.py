import pickle

import pytest

import cladogen
from conftest import SOURCE, small_xor, xor_fitness

CASES = [[1.0, a, b] for a in (0.0, 1.0) for b in (0.0, 1.0)]


@pytest.fixture(scope="module")
def champion():
    population = small_xor(seed=5, GenerationsToRun=25)
    return population.run(xor_fitness).champion


def outputs(network, rows):
    result = []
    for row in rows:
        network.reset()
        result.append(network.activate(row))
    return result


def test_the_champion_computes_what_its_fitness_was(champion):
    assert xor_fitness(champion.network()) == champion.fitness
    assert champion.input_count == 3 and champion.output_count == 1
    kinds = [node.kind for node in champion.nodes]
    assert kinds[:4] == ["bias", "input", "input", "output"]
    assert {c.innovation for c in champion.connections} and all(
        c.tail in {n.id for n in champion.nodes} for c in champion.connections)
    assert repr(champion).startswith("<cladogen.Genome fitness=")


@pytest.mark.parametrize("name", ["champion.cgen", "champion.TALMO"])
def test_saved_genomes_load_and_compute_the_same_bits(tmp_path, champion, name):
    champion.save(tmp_path / name)
    loaded = cladogen.load(tmp_path / name)
    assert outputs(loaded.network(0), CASES) == outputs(champion.network(0), CASES)
    assert [n.kind for n in loaded.nodes] == [n.kind for n in champion.nodes] or name.endswith("TALMO")


def test_a_pickled_genome_is_the_same_genome(champion):
    copy = pickle.loads(pickle.dumps(champion))
    assert copy == champion and copy.record() == champion.record()
    assert champion != cladogen.load(SOURCE / "data" / "XORWinner1.TALMO") and champion != "genome"
    assert copy.fitness == champion.fitness
    assert copy.network().iterations == champion.network().iterations == 0
    assert outputs(copy.network(), CASES) == outputs(champion.network(), CASES)


def test_file_errors(tmp_path, champion):
    with pytest.raises(ValueError, match="xyz"):
        champion.save(tmp_path / "champion.xyz")
    with pytest.raises(FileNotFoundError, match="missing.cgen"):
        cladogen.load(tmp_path / "missing.cgen")
    (tmp_path / "bad.cgen").write_text("cladogen-genotype 1\nfitness x\n")
    with pytest.raises(cladogen.CladogenError, match="bad.cgen"):
        cladogen.load(tmp_path / "bad.cgen")


def test_the_stored_winner_of_the_program_solves_xor():
    winner = cladogen.load(SOURCE / "data" / "XORWinner1.TALMO")
    assert [n.kind for n in winner.nodes] == ["input"] * 3 + ["output", "hidden"]
    answers = [o[0] > 0.5 for o in outputs(winner.network(iterations=0), CASES)]
    assert answers == [False, True, True, False]


def test_network_inputs_are_checked(champion):
    network = champion.network()
    with pytest.raises(ValueError, match="takes 3 inputs, 2 given"):
        network.activate([1.0, 0.0])
    with pytest.raises(TypeError):
        network.activate([1.0, "a", 0.0])
    with pytest.raises(TypeError):
        cladogen.Network()
    assert (network.input_count, network.output_count) == (3, 1)


def test_activate_takes_any_sequence_and_activate_many_repeats_it(champion):
    network = champion.network()
    expected = outputs(network, CASES)
    assert outputs(network, [tuple(row) for row in CASES]) == expected
    assert network.activate_many(CASES, reset=True) == expected
    plain = champion.network()
    in_turn = [plain.activate(row) for row in CASES]
    assert champion.network().activate_many(CASES) == in_turn


def test_numpy_arrays_go_in_and_out(champion):
    numpy = pytest.importorskip("numpy")
    network = champion.network()
    expected = outputs(network, CASES)
    rows = numpy.array(CASES)
    many = network.activate_many(rows, reset=True)
    assert isinstance(many, numpy.ndarray) and many.shape == (4, 1)
    assert many.tolist() == expected
    assert network.activate_many(rows[:, :][::-1], reset=True).tolist() == expected[::-1]
    network.reset()
    one = network.activate(rows[1])
    assert isinstance(one, numpy.ndarray) and one.tolist() == expected[1]
    network.reset()
    assert network.activate(numpy.array(CASES[2], dtype=numpy.float32)).tolist() == expected[2]


def test_a_network_handed_to_a_fitness_call_ends_with_it():
    kept = []

    def fitness(net):
        kept.append(net)
        return 1.0

    small_xor(PopulationSize=5, GenerationsToRun=1).run(fitness)
    assert len(set(map(id, kept))) == len(kept) == 10
    with pytest.raises(RuntimeError, match="fitness call that has returned"):
        kept[0].activate([1.0, 0.0, 0.0])


def test_pictures_and_listings(tmp_path, champion):
    svg = champion.to_svg()
    assert svg.startswith("<?xml") or svg.startswith("<svg")
    champion.to_svg(tmp_path / "champion.svg", width=200, height=100)
    assert "<svg" in (tmp_path / "champion.svg").read_text()
    dot = champion.to_dot()
    assert dot.startswith("digraph") and all(f"n{node.id} [" in dot for node in champion.nodes)
    champion.to_dot(tmp_path / "champion.dot", name="best")
    assert (tmp_path / "champion.dot").read_text().startswith("digraph")
    assert champion.text() and champion.code()

import os
import signal
import subprocess

import pytest

import cladogen
from conftest import BUILD, PARITEX, XOR_CASES, exact, small_xor, xor_fitness


def batch_fitness(nets):
    return [xor_fitness(net) for net in nets]


@pytest.fixture(scope="module")
def reference():
    """The history of an uninterrupted serial run of the small XOR population, two runs long."""
    population = small_xor()
    population.run(xor_fitness)
    population.run(xor_fitness)
    return exact(population.history)


@pytest.mark.parametrize("threads, batch", [(1, False), (4, False), (0, False), (1, True), (3, True)])
def test_the_same_seed_gives_the_same_run_on_any_threads(reference, threads, batch):
    population = small_xor()
    fitness = batch_fitness if batch else xor_fitness
    first = population.run(fitness, threads=threads, batch=batch)
    population.run(fitness, threads=threads, batch=batch)
    assert exact(population.history) == reference
    assert first.generations == 12 and first.evaluations == 13 * 60
    assert [record.generation for record in first.history] == list(range(13))


def test_activate_many_on_threads_gives_the_same_run(reference):
    cases = [[1.0, a, b] for (a, b), _ in XOR_CASES]

    def many(net):
        outputs = [row[0] for row in net.activate_many(cases, reset=True)]
        error_sum, hits = 0.0, 0
        for output, (_, target) in zip(outputs, XOR_CASES):
            hit = (target > 0.5) == (output > 0.5)
            hits += hit
            error_sum += 0.0 if hit else abs(target - output)
        return 16.0 if hits == 4 else (4 - error_sum) * (4 - error_sum)

    population = small_xor()
    population.run(many, threads=4)
    assert exact(population.history) == reference[:13]


def test_a_run_cannot_start_inside_its_own_fitness():
    population = small_xor()

    def nested(net):
        population.run(xor_fitness)

    with pytest.raises(RuntimeError, match="inside this population's own run"):
        population.run(nested)

    def reading(net):
        return len(population.genomes)

    with pytest.raises(RuntimeError, match="between runs or from a reporter"):
        population.run(reading)


def genome_fitness(genome):
    return xor_fitness(genome.network())


def test_a_batch_farmed_out_to_processes_gives_the_same_run(reference):
    import multiprocessing

    with multiprocessing.get_context("fork").Pool(2) as pool:
        def farmed(nets):
            return pool.map(genome_fitness, [net.genome() for net in nets])

        population = small_xor()
        population.run(farmed, batch=True)
    assert exact(population.history) == reference[:13]


def test_calls_of_a_few_generations_continue_the_run_exactly(reference):
    population = small_xor()
    results = [population.run(xor_fitness, generations=5) for _ in range(6)]
    assert [r.generations for r in results] == [4, 9, 12, 4, 9, 12]
    assert exact(population.history) == reference
    assert exact(results[2].history) == reference[:13]


def test_a_checkpointed_run_resumes_exactly(tmp_path, reference):
    path = tmp_path / "run.checkpoint"
    population = small_xor()
    population.run(xor_fitness, generations=7, checkpoint=path, checkpoint_every=3)
    del population
    result = cladogen.Population.resume(path, xor_fitness, threads=2)
    assert exact(result.history) == reference[:13]
    result.population.run(xor_fitness)
    assert exact(result.population.history) == reference
    # The finished run's checkpoint resumes to its end at once.
    again = cladogen.Population.resume(path, xor_fitness)
    assert again.generations == 12 and exact(again.history) == reference[:13]


def test_save_and_restore_between_runs(tmp_path, reference):
    population = small_xor()
    population.run(xor_fitness)
    population.save(tmp_path / "between.checkpoint")
    restored = cladogen.Population.restore(tmp_path / "between.checkpoint")
    assert restored.seed == population.seed and restored.bias
    restored.run(xor_fitness)
    restored.run(xor_fitness)
    assert exact(restored.history) == reference


def test_two_populations_in_turn_do_not_disturb_each_other(reference):
    first, second = small_xor(), small_xor(seed=99)
    for _ in range(6):
        first.run(xor_fitness, generations=6)
        second.run(xor_fitness, generations=6)
    assert exact(first.history[:26]) == reference


def test_a_python_fitness_gives_the_history_of_the_program(tmp_path):
    built = [BUILD / "bin" / name for name in ("paritex", "paritex-headless") if (BUILD / "bin" / name).exists()]
    if not built:
        pytest.skip("paritex is not built")
    paritex = built[0]
    program = tmp_path / "paritex.csv"
    subprocess.run([str(paritex), "--headless", "--quiet", "--runs", "3", "--seed", "11", "--threads", "1",
                    "--history", str(program), "--report", str(tmp_path / "paritex.txt")],
                   check=True, cwd=paritex.parent, stdout=subprocess.DEVNULL)
    population = cladogen.Population(3, 1, seed=11, bias=True, **PARITEX)
    results = [population.run(xor_fitness, threads=threads) for threads in (1, 4, 2)]
    population.save_history(tmp_path / "python.csv")
    assert (tmp_path / "python.csv").read_bytes() == program.read_bytes()
    assert all(result.won for result in results)

    def undated(report):
        return [line for line in report.splitlines() if not line.startswith("Started :")]

    assert undated(population.report()) == undated((tmp_path / "paritex.txt").read_text())


def test_reporters_see_every_generation_and_may_stop_the_run(reference):
    seen = []
    population = small_xor()
    champions = []
    population.run(xor_fitness, reporters=[seen.append, lambda record: champions.append(population.champion)])
    assert exact(seen) == reference[:13]
    assert [champion.fitness for champion in champions] == [record.best for record in seen]

    class Enough(Exception):
        pass

    def stop_at_four(record):
        if record.generation == 4:
            raise Enough

    population = small_xor()
    with pytest.raises(Enough):
        population.run(xor_fitness, reporters=[stop_at_four])
    assert population.generation == 4
    population.run(xor_fitness)
    population.run(xor_fitness)
    assert exact(population.history) == reference


def test_ctrl_c_stops_at_the_generation_boundary_with_a_checkpoint(tmp_path, reference):
    path = tmp_path / "interrupted.checkpoint"
    calls = []

    def interrupting(net):
        calls.append(1)
        if len(calls) == 60 * 5 + 10:  # during generation 5
            os.kill(os.getpid(), signal.SIGINT)
        return xor_fitness(net)

    population = small_xor()
    with pytest.raises(KeyboardInterrupt):
        population.run(interrupting, checkpoint=path, checkpoint_every=100)
    assert population.generation == 5 and len(calls) == 6 * 60
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    assert path.exists()
    population.run(xor_fitness)
    resumed = cladogen.Population.resume(path, xor_fitness)
    assert exact(population.history[:13]) == exact(resumed.history) == reference[:13]


class Broken(Exception):
    pass


def broken_at_70(net, calls=[]):
    calls.append(1)
    if len(calls) == 70:
        raise Broken("at evaluation 70")
    return xor_fitness(net)


@pytest.mark.parametrize("threads", [1, 4])
def test_an_error_in_the_fitness_reaches_the_caller_and_the_population_goes_on(threads):
    population = small_xor()
    broken_at_70.__defaults__[0].clear()
    with pytest.raises(Broken, match="at evaluation 70") as raised:
        population.run(broken_at_70, threads=threads)
    assert any(entry.name == "broken_at_70" for entry in raised.traceback)
    assert not population.running
    result = population.run(xor_fitness, threads=threads)
    assert result.generations == 12 and population.run_index == 1


@pytest.mark.parametrize("value, error", [
    (float("nan"), ValueError), (float("inf"), ValueError), (-1.0, ValueError), ("1", TypeError), (None, TypeError),
])
@pytest.mark.parametrize("batch", [False, True])
def test_a_fitness_that_is_not_a_finite_number_names_the_genome(value, error, batch):
    def fitness(net):
        return value if fitness.calls == 17 else (setattr(fitness, "calls", fitness.calls + 1) or 1.0)

    fitness.calls = 0

    def batch_fitness(nets):
        return [1.0] * 17 + [value] + [1.0] * (len(nets) - 18)

    population = small_xor()
    with pytest.raises(error) as raised:
        population.run(batch_fitness if batch else fitness, batch=batch)
    if error is ValueError:
        assert "genome 17 of generation 0" in str(raised.value)


def test_batch_fitness_must_return_one_value_per_network():
    population = small_xor()
    with pytest.raises(ValueError, match="returned 3 values for 60 networks"):
        population.run(lambda nets: [1.0, 2.0, 3.0], batch=True)


def test_run_arguments_are_checked():
    population = small_xor()
    for kwargs in ({"generations": 0}, {"threads": -1}, {"checkpoint_every": 0}):
        with pytest.raises(ValueError):
            population.run(xor_fitness, **kwargs)
    with pytest.raises(TypeError):
        population.run(42)
    with pytest.raises(TypeError):
        population.run(xor_fitness, reporters=[42])


def test_a_checkpoint_that_cannot_be_written_stops_the_run_and_loses_nothing(tmp_path, reference):
    population = small_xor()
    with pytest.raises(OSError, match="no-such-folder"):
        population.run(xor_fitness, checkpoint=tmp_path / "no-such-folder" / "run.checkpoint")
    assert population.generation == 0
    population.run(xor_fitness)
    assert exact(population.history) == reference[:13]


def test_a_damaged_checkpoint_is_refused_with_its_name(tmp_path):
    path = tmp_path / "damaged.checkpoint"
    population = small_xor()
    population.run(xor_fitness, generations=2, checkpoint=path)
    text = path.read_text()
    path.write_text(text.replace("record 0 1", "record 0 7", 1))
    with pytest.raises(cladogen.CladogenError, match="damaged.checkpoint"):
        cladogen.Population.restore(path)
    with pytest.raises(FileNotFoundError):
        cladogen.Population.restore(tmp_path / "missing.checkpoint")

# SPDX-License-Identifier: GPL-2.0-or-later
# For capture_bench.sh: reads its runs, sorted by case and rate, as
#   case <TAB> rate <TAB> counted <TAB> tshark captured <TAB> CPU <TAB> tshark CPU <TAB> peak MiB
# and prints a Markdown row per case and rate: the minimum, median and
# maximum of the ratios monitor / tshark, and the highest peak.

function stats(values, n,   i, j, t, median) {
  for (i = 2; i <= n; i++)
    for (j = i; j > 1 && values[j - 1] > values[j]; j--) {
      t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
    }
  median = n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
  return sprintf("%.2f, %.2f, %.2f", values[1], median, values[n])
}

function flush() {
  if (n == 0)
    return
  printf "| %s | %s | %d | %s | %s | %d MiB |\n", group, rate == 0 ? "as fast as possible" : rate, n,
    stats(counted, n), stats(cpu, n), peak
  n = 0
  peak = 0
}

{
  if ($1 != group || $2 != rate) {
    flush()
    group = $1
    rate = $2
  }
  n++
  counted[n] = $4 > 0 ? $3 / $4 : 0
  cpu[n] = $6 > 0 ? $5 / $6 : 0
  if ($7 > peak)
    peak = $7
}

END { flush() }

# Траектории из таблицы Zapis.txt программ drag-verlet и drag-compare:
# высота y против расстояния x, в метрах, для каждой траектории таблицы.
#
# Нужен gnuplot для Windows (http://www.gnuplot.info). Скопируйте этот
# файл в папку с Zapis.txt и запустите его двойным щелчком или из командной
# строки в этой папке:
#     gnuplot grafik.gp
# Другую таблицу можно назвать так:
#     gnuplot -c grafik.gp Drugaya.txt
# Окно с графиком закрывается как обычно; картинку можно сохранить кнопкой
# на его панели. Чтобы сразу получить файл PNG:
#     gnuplot -e "set terminal pngcairo size 1000,700; set output 'grafik.png'" grafik.gp
#
# The trajectories of a drag-verlet or drag-compare table (Zapis.txt, or
# the table named as the script's argument): y against x, in metres.

set encoding utf8
# The header line, which begins with X, is no data.
set datafile commentschars '#X'
table = ARGC > 0 ? ARG1 : 'Zapis.txt'

# The layout by the number of columns: 4 for drag-verlet, 8 for
# drag-compare.
stats table nooutput
if (STATS_columns != 4 && STATS_columns != 8) {
    print sprintf("%s: не таблица drag-verlet или drag-compare (%d столбцов)", table, STATS_columns)
    exit
}
# A table of millions of rows draws the same curves from every n-th row.
n = STATS_records > 5000 ? int(STATS_records / 5000) : 1

set xlabel 'x, м'
set ylabel 'y, м'
set grid
set key top right opaque box
set yrange [0:*]
if (STATS_columns == 4) {
    set title 'drag-verlet: полёт в пустоте и при сопротивлении, пропорциональном квадрату скорости'
    plot table every n using 1:2 with lines lw 2 title 'в пустоте', \
         '' every n using 3:4 with lines lw 2 title 'квадратичное сопротивление, метод Верле'
} else {
    set title 'drag-compare: полёт в пустоте и при сопротивлении'
    plot table every n using 1:2 with lines lw 2 title 'в пустоте', \
         '' every n using 3:4 with lines lw 2 dt 2 title 'линейное сопротивление, точное решение', \
         '' every n using 5:6 with lines lw 2 title 'квадратичное сопротивление, метод Верле', \
         '' every n using 7:8 with lines lw 2 dt 4 title 'линейное сопротивление, метод Верле'
}

# On a screen, the window stays open until it is closed.
if (strstrt('wxt qt windows x11 aqua', GPVAL_TERM) > 0) pause mouse close

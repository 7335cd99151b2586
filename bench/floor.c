/* The floor of the batch benchmark: the system calls that qlx102 makes for N
 * calculations with redirected standard input, and nothing else.
 *
 *   floor N < input > output
 *
 * The input must be the benchmark's batch: the help answer "x", then N times
 * the answers 2, 2.5 and C, the last C being S instead. Every byte run that
 * qlx102 writes is here as a ready string, written with the same write call;
 * standard input is taken in the same 4096-byte reads at the same moments,
 * counting the bytes each answer uses instead of reading items; each memo
 * block is one open, a status query, a lock, a seek to the end, one write and
 * one close, as the program's buffered file stream does them (the first block
 * also queries the status of the tail it checks). No number is formatted and no
 * answer is parsed. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#define CRLF "\r\n"

#define BANNER                                                                                \
    " Programa QLX102" CRLF " " QLX_IDENTITY_TITLE CRLF                                       \
    " Versao 1: 1.Conforme Calculador Caldas Branco" CRLF "           2.NB-1/60 Item 89" CRLF \
    "           3.Dosagem racional - Controle Regular - fck=3*fc28/5" CRLF                    \
    " Revisao 0: 23/5/2015" CRLF " Unidades: indicadas" CRLF                                  \
    " Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional" CRLF              \
    "             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5" CRLF                              \
    "             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3" CRLF                                \
    "             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5" CRLF                              \
    "             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3" CRLF                              \
    "             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2" CRLF " " QLX_IDENTITY_WEB CRLF      \
    " " QLX_IDENTITY_NAME CRLF " " QLX_IDENTITY_PROFESSION CRLF " " QLX_IDENTITY_EMAIL CRLF

/* The report of mix 2 with volume 2.5: label, number text, line end. */
#define REPORT(LINE)                                                                    \
    LINE(" Resultados:", "")                                                            \
    LINE("  Numero de padiolas de areia por saco de cimento: Npare1=", " 2")            \
    LINE("  Altura da padiola de areia seca: hpare(cm)=", " 28.7")                      \
    LINE("  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1=", " 1") \
    LINE("  Altura da padiola de brita 1 = brita 2: hbrt(cm)=", " 33.6")                \
    LINE("  Consumo de agua por saco de cimento: Caguaps(litros)=", " 30.5")            \
    LINE("  Consumo de cimento por m^3 de concreto: Ccim1(kg)=", " 344")                \
    LINE("  Consumo de areia seca por m^3 de concreto: Care1(litros)=", " 486")         \
    LINE("  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)=", " 364")  \
    LINE("  Consumo de agua por m^3 de concreto: Cagua1(litros)=", " 210")              \
    LINE("  Consumo de cimento para o volume dado: Ccim(kg)=", " 860")                  \
    LINE("  Consumo de areia seca para o volume dado: Care(litros)=", " 1215")          \
    LINE("  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)=", " 910")    \
    LINE("  Consumo de agua para o volume dado: Cagua(litros)=", " 525")                \
    LINE("  Numero de sacos de cimento para o volume dado: Nscim=", " 17.2")            \
    LINE("  Volume de 1 padiola de areia seca: Vpare(litros)=", " 45.2025")             \
    LINE("  Numero de padiolas de areia seca para o volume dado: Npare=", " 26.87905")  \
    LINE("  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)=", " 52.92")        \
    LINE("  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt=", " 17.19577")

#define BLOCK_LINE(label, number) label number CRLF

static const char memo_block[] =
    BANNER CRLF " Dados:" CRLF "  Numero de ordem do traco do concreto= 2" CRLF
                "  Volume de concreto: Vc(m^3)= 2.5" CRLF REPORT(BLOCK_LINE) CRLF;

/* A run as the program writes it: a label, a number text, each a run of its own. */
struct run {
    const char* bytes;
    size_t size;
};
#define RUN(text) \
    { text, sizeof text - 1 }
#define SCREEN_LINE(label, number) RUN(label), RUN(number), RUN(CRLF),

static const struct run report_runs[] = {REPORT(SCREEN_LINE)};

static const struct run intro_runs[] = {
    RUN(" Programa QLX102"),
    RUN(CRLF),
    RUN(" "),
    RUN(QLX_IDENTITY_TITLE),
    RUN(CRLF),
    RUN(" Versao 1: 1.Conforme Calculador Caldas Branco"),
    RUN(CRLF),
    RUN("           2.NB-1/60 Item 89"),
    RUN(CRLF),
    RUN("           3.Dosagem racional - Controle Regular - fck=3*fc28/5"),
    RUN(CRLF),
    RUN(" Revisao 0: 23/5/2015"),
    RUN(CRLF),
    RUN(" Unidades: indicadas"),
    RUN(CRLF),
    RUN(" Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional"),
    RUN(CRLF),
    RUN("             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5"),
    RUN(CRLF),
    RUN("             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3"),
    RUN(CRLF),
    RUN("             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5"),
    RUN(CRLF),
    RUN("             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3"),
    RUN(CRLF),
    RUN("             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2"),
    RUN(CRLF),
    RUN(" "),
    RUN(QLX_IDENTITY_WEB),
    RUN(CRLF),
    RUN(" "),
    RUN(QLX_IDENTITY_NAME),
    RUN(CRLF),
    RUN(" "),
    RUN(QLX_IDENTITY_PROFESSION),
    RUN(CRLF),
    RUN(" "),
    RUN(QLX_IDENTITY_EMAIL),
    RUN(CRLF),
    RUN(CRLF),
    RUN(" Obs:"),
    RUN(CRLF),
    RUN(" 1)Tecle Ctrl+C para fechar o programa a qualquer tempo."),
    RUN(CRLF),
    RUN(" 2)Clique no icone do lado esquerdo da barra superior do console"),
    RUN(CRLF),
    RUN("   em Propriedades para configurar a fonte, o tamanho e as cores da tela."),
    RUN(CRLF),
    RUN("   Recomendado: Opcoes Tamanho do cursor pequeno"),
    RUN(CRLF),
    RUN("                Fonte Lucida Console 14 ou 16"),
    RUN(CRLF),
    RUN("                Layout Tamanho da janela Largura 80 Altura 40"),
    RUN(CRLF),
    RUN("                Cores Texto da tela Branco - Plano de fundo da tela Azul 128"),
    RUN(CRLF),
    RUN(" 3)O programa imprime uma memoria de calculo em arquivo txt na pasta de instalacao"),
    RUN(CRLF),
    RUN(CRLF),
};

static const struct run turn_start_runs[] = {RUN(CRLF), RUN(" Dados:"), RUN(CRLF)};
static const struct run line_end_run[] = {RUN(CRLF)};

#define COUNT(array) (sizeof array / sizeof array[0])

static void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) return;
        bytes += n;
        size -= (size_t)n;
    }
}

static void write_runs(const struct run* runs, size_t count) {
    for (size_t k = 0; k < count; ++k)
        write_all(1, runs[k].bytes, runs[k].size);
}

/* Standard input as the C library's stream reads it: one status query before
 * the first read, then a 4096-byte read whenever an answer needs more bytes
 * than the last reads gave. */
struct input {
    int started;
    size_t left;
    char buffer[4096];
};

static void use_input(struct input* in, size_t bytes) {
    if (!in->started) {
        struct stat status;
        fstat(0, &status);
        in->started = 1;
    }
    while (bytes > in->left) {
        bytes -= in->left;
        const ssize_t n = read(0, in->buffer, sizeof in->buffer);
        in->left = n > 0 ? (size_t)n : 0;
        if (n <= 0) return;
    }
    in->left -= bytes;
}

static void append_memo(int first) {
    const int fd = open("mc-qlx101.txt", O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK, 0666);
    if (fd < 0) return;
    struct stat status;
    fstat(fd, &status); /* a regular file only */
    flock(fd, LOCK_EX | LOCK_NB); /* one run's block at a time */
    if (first) fstat(fd, &status); /* the tail of a file that is empty here */
    lseek(fd, 0, SEEK_END);       /* the length at open */
    write_all(fd, memo_block, sizeof memo_block - 1);
    close(fd);
}

int main(int argc, char** argv) {
    const long n = argc > 1 ? strtol(argv[1], NULL, 10) : 1;
    struct input in = {0, 0, {0}};
    /* The console checks of standard input and output. */
    (void)isatty(0);
    (void)isatty(1);
    write_runs(intro_runs, COUNT(intro_runs));
    use_input(&in, 2); /* x */
    for (long k = 0; k < n; ++k) {
        write_runs(turn_start_runs, COUNT(turn_start_runs));
        use_input(&in, 2); /* 2 */
        use_input(&in, 4); /* 2.5 */
        write_runs(report_runs, COUNT(report_runs));
        append_memo(k == 0);
        write_runs(line_end_run, 1);
        use_input(&in, 2); /* C, or S at the end */
    }
    write_runs(line_end_run, 1);
    return 0;
}

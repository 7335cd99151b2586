/* The floor of the batch benchmark: the system calls that qlx102 makes for a
 * batch of calculations with redirected standard input, and nothing else.
 *
 *   floor [same|varied] < input > output
 *
 * The input is a batch made by `batches input`: the help answer, then for each
 * calculation a mix number, a volume and the continue answer, one a line; or
 * nothing at all, which the calculator answers by refusing the mix number 0.
 * The argument names the batch, whose number texts were made when the floor
 * was built (floor_texts.h, from `batches texts`): the floor formats nothing
 * and reads no file of texts, it only copies.
 *
 * Every byte run that qlx102 writes is written here with the same write call;
 * start-up makes the program's calls (the character-type locale from the
 * environment, the two ignored signals, the console checks); standard input
 * is taken in the same 4096-byte reads at the same moments, finding the line
 * ends instead of reading items; each memo block is gathered and written with
 * the same open, status query, lock, record look-up, seek, record, write,
 * record removal and close as the program's file channel makes them (the
 * record as long as the program's, its digests stand-ins). No answer is
 * parsed beyond the continue answer's first byte. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <locale.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_texts.h"

#define CRLF "\r\n"

/* A text and its length, known when it is made. */
struct text {
    const char* bytes;
    size_t size;
};
#define T(literal) \
    { literal, sizeof literal - 1 }

/* The banner's lines and the result labels, listed once for the screen's
 * texts and the memo block's pieces. */
#define BANNER(X) \
    X(" Programa QLX102") \
    X(" " QLX_IDENTITY_TITLE) \
    X(" Versao 1: 1.Conforme Calculador Caldas Branco") \
    X("           2.NB-1/60 Item 89") \
    X("           3.Dosagem racional - Controle Regular - fck=3*fc28/5") \
    X(" Revisao 0: 23/5/2015") \
    X(" Unidades: indicadas") \
    X(" Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional") \
    X("             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5") \
    X("             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3") \
    X("             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5") \
    X("             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3") \
    X("             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2") \
    X(" " QLX_IDENTITY_WEB) \
    X(" " QLX_IDENTITY_NAME) \
    X(" " QLX_IDENTITY_PROFESSION) \
    X(" " QLX_IDENTITY_EMAIL)

#define LABELS(X) \
    X("  Numero de padiolas de areia por saco de cimento: Npare1=") \
    X("  Altura da padiola de areia seca: hpare(cm)=") \
    X("  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1=") \
    X("  Altura da padiola de brita 1 = brita 2: hbrt(cm)=") \
    X("  Consumo de agua por saco de cimento: Caguaps(litros)=") \
    X("  Consumo de cimento por m^3 de concreto: Ccim1(kg)=") \
    X("  Consumo de areia seca por m^3 de concreto: Care1(litros)=") \
    X("  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)=") \
    X("  Consumo de agua por m^3 de concreto: Cagua1(litros)=") \
    X("  Consumo de cimento para o volume dado: Ccim(kg)=") \
    X("  Consumo de areia seca para o volume dado: Care(litros)=") \
    X("  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)=") \
    X("  Consumo de agua para o volume dado: Cagua(litros)=") \
    X("  Numero de sacos de cimento para o volume dado: Nscim=") \
    X("  Volume de 1 padiola de areia seca: Vpare(litros)=") \
    X("  Numero de padiolas de areia seca para o volume dado: Npare=") \
    X("  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)=") \
    X("  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt=")

#define TEXT(literal) T(literal),
#define LINE(literal) literal CRLF
#define AFTER_LINE_END(literal) T(CRLF literal),

static const struct text banner[] = {BANNER(TEXT)};
static const struct text notes[] = {
    T(" Obs:"),
    T(" 1)Tecle Ctrl+C para fechar o programa a qualquer tempo."),
    T(" 2)Clique no icone do lado esquerdo da barra superior do console"),
    T("   em Propriedades para configurar a fonte, o tamanho e as cores da tela."),
    T("   Recomendado: Opcoes Tamanho do cursor pequeno"),
    T("                Fonte Lucida Console 14 ou 16"),
    T("                Layout Tamanho da janela Largura 80 Altura 40"),
    T("                Cores Texto da tela Branco - Plano de fundo da tela Azul 128"),
    T(" 3)O programa imprime uma memoria de calculo em arquivo txt na pasta de instalacao"),
};

static const struct text labels[] = {LABELS(TEXT)};

/* The memo block's fixed pieces: a number text follows each but the third
 * and the last. */
static const struct text block_pieces[] = {
    T(BANNER(LINE) CRLF " Dados:" CRLF "  Numero de ordem do traco do concreto="),
    T(CRLF "  Volume de concreto: Vc(m^3)="),
    T(CRLF " Resultados:"),
    LABELS(AFTER_LINE_END)
    T(CRLF CRLF),
};

#define COUNT(array) (sizeof array / sizeof array[0])

static void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n <= 0) return;
        bytes += n;
        size -= (size_t)n;
    }
}

static const struct text crlf = T(CRLF);

/* One run to standard output, as one print operation writes it. */
static void out(struct text t) {
    write_all(1, t.bytes, t.size);
}

static void out_line(struct text t) {
    out(t);
    out(crlf);
}

/* Standard input as the C library's stream reads it: one status query before
 * the first read, then a 4096-byte read whenever a line needs more bytes than
 * the last reads gave, and none after the end. */
struct input {
    int started;
    int ended;
    size_t at, left;
    char buffer[4096];
};

/* Takes one line; 0 when the input ended before any byte of it. `first` is
 * the line's first byte (0 for an empty line). */
static int take_line(struct input* in, char* first) {
    if (!in->started) {
        struct stat status;
        fstat(0, &status);
        in->started = 1;
    }
    int taken = 0;
    for (;;) {
        if (in->left == 0) {
            if (in->ended) return taken;
            const ssize_t n = read(0, in->buffer, sizeof in->buffer);
            if (n <= 0) {
                in->ended = 1;
                return taken;
            }
            in->at = 0;
            in->left = (size_t)n;
        }
        if (!taken) *first = in->buffer[in->at];
        taken = 1;
        const char* end = memchr(in->buffer + in->at, '\n', in->left);
        if (end != NULL) {
            const size_t used = (size_t)(end - (in->buffer + in->at)) + 1;
            in->at += used;
            in->left -= used;
            return 1;
        }
        in->left = 0;
    }
}

/* Whether a byte is still to come, as the dialogue asks after a refusal. */
static int input_left(struct input* in) {
    if (in->left > 0) return 1;
    if (in->ended) return 0;
    const ssize_t n = read(0, in->buffer, sizeof in->buffer);
    if (n <= 0) {
        in->ended = 1;
        return 0;
    }
    in->at = 0;
    in->left = (size_t)n;
    return 1;
}

/* Text k of a calculation. */
static struct text text_of(const struct floor_calculation* c, int k) {
    return (struct text){c->bytes + c->at[k], (size_t)(c->at[k + 1] - c->at[k])};
}

/* The memo block gathered as the program's stream buffer gathers it. */
struct block {
    char bytes[8192];
    size_t used;
};

static void put(struct block* b, struct text t) {
    memcpy(b->bytes + b->used, t.bytes, t.size);
    b->used += t.size;
}

/* A record of the block in flight as long as the program's: its start, its
 * length, and a stand-in of the same length for its digest and the digests
 * at each page boundary inside the block, which the floor does not work out. */
static size_t put_decimal(char* out, long long value) {
    char digits[24];
    size_t n = 0;
    do {
        digits[n++] = (char)('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (size_t k = 0; k < n; ++k)
        out[k] = digits[n - 1 - k];
    return n;
}

static size_t record_text(char* out, long long start, long long length) {
    static const char stand_in[] = " 0123456789abcdef";
    const long long page = 4096;
    size_t size = 0;
    out[size++] = '1';
    out[size++] = ' ';
    size += put_decimal(out + size, start);
    out[size++] = ' ';
    size += put_decimal(out + size, length);
    memcpy(out + size, stand_in, sizeof stand_in - 1);
    size += sizeof stand_in - 1;
    for (long long boundary = (start / page + 1) * page; boundary < start + length;
         boundary += page) {
        memcpy(out + size, stand_in, sizeof stand_in - 1);
        size += sizeof stand_in - 1;
    }
    return size;
}

static void append_memo(const struct floor_calculation* texts, int first) {
    static struct block b;
    b.used = 0;
    put(&b, block_pieces[0]);
    put(&b, text_of(texts, 0));
    put(&b, block_pieces[1]);
    put(&b, text_of(texts, 1));
    put(&b, block_pieces[2]);
    for (int k = 0; k < floor_texts - 2; ++k) {
        put(&b, block_pieces[3 + k]);
        put(&b, text_of(texts, 2 + k));
    }
    put(&b, block_pieces[3 + floor_texts - 2]);
    if (first) {
        /* The size limit's signal is asked about before the first open. */
        struct sigaction current;
        sigaction(SIGXFSZ, NULL, &current);
    }
    const int fd = open("mc-qlx101.txt",
                        O_RDWR | O_CREAT | O_NOCTTY | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return;
    struct stat status;
    fstat(fd, &status);           /* a regular file only */
    flock(fd, LOCK_EX | LOCK_NB); /* one run's block at a time */
    static char left[4096];       /* a record that a killed run left: none here */
    fgetxattr(fd, "user.qlx102-block", left, sizeof left);
    const off_t start = lseek(fd, 0, SEEK_END); /* the length at open */
    char record[256];
    const size_t record_size = record_text(record, (long long)start, (long long)b.used);
    fsetxattr(fd, "user.qlx102-block", record, record_size, 0);
    write_all(fd, b.bytes, b.used);
    fremovexattr(fd, "user.qlx102-block");
    close(fd);
}

int main(int argc, char** argv) {
    const int varied = argc > 1 && strcmp(argv[1], "varied") == 0;
    const int batch = argc > 1;
    static struct input in;
    static int guard;
    /* The program's start: the ignored signals, the locale, the C++ run-time's
     * first-use guard waking its waiters, the console checks. */
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    setlocale(LC_CTYPE, "");
    syscall(SYS_futex, &guard, FUTEX_WAKE_PRIVATE, INT_MAX, NULL, NULL, 0);
    (void)isatty(0);
    (void)isatty(1);
    for (size_t k = 0; k < COUNT(banner); ++k)
        out_line(banner[k]);
    out(crlf);
    for (size_t k = 0; k < COUNT(notes); ++k)
        out_line(notes[k]);
    out(crlf);
    char first = 0;
    take_line(&in, &first); /* the help answer */
    for (size_t c = 0;; ++c) {
        out(crlf);
        out_line((struct text)T(" Dados:"));
        if (!take_line(&in, &first) || !batch) {
            /* The mix number 0 of an ended input is refused, and nothing follows. */
            out_line((struct text)T("  Numero de ordem invalido: informe 1, 2, 3, 4 ou 5."));
            if (!input_left(&in)) break;
            continue;
        }
        const struct floor_calculation* t = varied ? &floor_varied[c % floor_period] : &floor_same;
        take_line(&in, &first); /* the volume */
        out_line((struct text)T(" Resultados:"));
        for (size_t k = 0; k < COUNT(labels); ++k) {
            out(labels[k]);
            out(text_of(t, 2 + (int)k));
            out(crlf);
        }
        append_memo(t, c == 0);
        out(crlf);
        /* C or c to go on; anything else ends. */
        if (!take_line(&in, &first) || (first != 'C' && first != 'c')) break;
    }
    out(crlf);
    return 0;
}

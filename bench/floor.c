/* The floor of the batch benchmark: the system calls that qlx102 makes for a
 * batch of calculations with redirected standard input, and nothing else.
 *
 *   floor TEXTS < input > output
 *
 * TEXTS holds the number texts that qlx102 prints for the batch, 20 lines a
 * calculation (the mix number, the volume, then the 18 results), each a
 * number text with its leading blank or minus: what the calculator works
 * out, the floor only copies. The input is a batch of the benchmark: the help
 * answer, then for each calculation a mix number, a volume and the continue
 * answer, one a line; or nothing at all, which the calculator answers by
 * refusing the mix number 0.
 *
 * Every byte run that qlx102 writes is written here with the same write call;
 * standard input is taken in the same 4096-byte reads at the same moments,
 * finding the line ends instead of reading items; each memo block is gathered
 * and written with the same open, status query, lock, record look-up, seek,
 * record, write, record removal and close as the program's file stream makes
 * them (the record a fixed text of a memo record's length). No number is
 * formatted and no answer is parsed. */
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#define CRLF "\r\n"

/* A text and its length, known when it is made. */
struct text {
    const char* bytes;
    size_t size;
};
#define T(literal) \
    { literal, sizeof literal - 1 }

static const struct text banner[] = {
    T(" Programa QLX102"),
    T(" " QLX_IDENTITY_TITLE),
    T(" Versao 1: 1.Conforme Calculador Caldas Branco"),
    T("           2.NB-1/60 Item 89"),
    T("           3.Dosagem racional - Controle Regular - fck=3*fc28/5"),
    T(" Revisao 0: 23/5/2015"),
    T(" Unidades: indicadas"),
    T(" Restricoes: 1.Para pequenas obras, antiga NB-1/60 e dosagem racional"),
    T("             2.fck=09MPa fc28=16MPa Traco 1 = 1:2.5:5"),
    T("             3.fck=15MPa fc28=25MPa Traco 2 = 1:2:3"),
    T("             4.fck=18MPa fc28=30MPa Traco 3 = 1:2:2.5"),
    T("             5.fck=21MPa fc28=35MPa Traco 4 = 1:1.5:3"),
    T("             6.fck=24MPa fc28=40MPa Traco 5 = 1:1:2"),
    T(" " QLX_IDENTITY_WEB),
    T(" " QLX_IDENTITY_NAME),
    T(" " QLX_IDENTITY_PROFESSION),
    T(" " QLX_IDENTITY_EMAIL),
};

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

static const struct text labels[] = {
    T("  Numero de padiolas de areia por saco de cimento: Npare1="),
    T("  Altura da padiola de areia seca: hpare(cm)="),
    T("  Numero de padiolas de brita 1 = brita 2 por saco de cimento: Nbrt1="),
    T("  Altura da padiola de brita 1 = brita 2: hbrt(cm)="),
    T("  Consumo de agua por saco de cimento: Caguaps(litros)="),
    T("  Consumo de cimento por m^3 de concreto: Ccim1(kg)="),
    T("  Consumo de areia seca por m^3 de concreto: Care1(litros)="),
    T("  Consumo de brita 1 = brita 2 por m^3 de concreto: Cbrt1(litros)="),
    T("  Consumo de agua por m^3 de concreto: Cagua1(litros)="),
    T("  Consumo de cimento para o volume dado: Ccim(kg)="),
    T("  Consumo de areia seca para o volume dado: Care(litros)="),
    T("  Consumo de brita 1 = brita 2 para o volume dado: Cbrt(litros)="),
    T("  Consumo de agua para o volume dado: Cagua(litros)="),
    T("  Numero de sacos de cimento para o volume dado: Nscim="),
    T("  Volume de 1 padiola de areia seca: Vpare(litros)="),
    T("  Numero de padiolas de areia seca para o volume dado: Npare="),
    T("  Volume de 1 padiola de brita 1 = brita 2: Vpbrt(litros)="),
    T("  Numero de padiolas de brita 1 = brita 2 para o volume dado: Nbrt="),
};

#define COUNT(array) (sizeof array / sizeof array[0])
enum { texts_per_calculation = 2 + COUNT(labels) };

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

/* Takes one line; 0 when the input ended before any byte of it. */
static int take_line(struct input* in) {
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

/* The number texts of the batch, one per line of the file. */
static struct text* load_texts(const char* name, size_t* count) {
    const int fd = open(name, O_RDONLY);
    if (fd < 0) return NULL;
    struct stat status;
    if (fstat(fd, &status) != 0) return NULL;
    char* bytes = malloc((size_t)status.st_size + 1);
    size_t got = 0;
    while (got < (size_t)status.st_size) {
        const ssize_t n = read(fd, bytes + got, (size_t)status.st_size - got);
        if (n <= 0) break;
        got += (size_t)n;
    }
    close(fd);
    bytes[got] = '\0';
    size_t lines = 0;
    for (size_t k = 0; k < got; ++k)
        lines += bytes[k] == '\n';
    struct text* texts = malloc((lines + 1) * sizeof *texts);
    size_t n = 0;
    for (char* at = bytes; n < lines; ++n) {
        char* end = strchr(at, '\n');
        texts[n].bytes = at;
        texts[n].size = (size_t)(end - at);
        at = end + 1;
    }
    *count = n;
    return texts;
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

static void append_memo(const struct text* texts) {
    static struct block b;
    b.used = 0;
    for (size_t k = 0; k < COUNT(banner); ++k) {
        put(&b, banner[k]);
        put(&b, crlf);
    }
    put(&b, (struct text)T(CRLF " Dados:" CRLF "  Numero de ordem do traco do concreto="));
    put(&b, texts[0]);
    put(&b, (struct text)T(CRLF "  Volume de concreto: Vc(m^3)="));
    put(&b, texts[1]);
    put(&b, (struct text)T(CRLF " Resultados:" CRLF));
    for (size_t k = 0; k < COUNT(labels); ++k) {
        put(&b, labels[k]);
        put(&b, texts[2 + k]);
        put(&b, crlf);
    }
    put(&b, crlf);
    const int fd = open("mc-qlx101.txt", O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK, 0666);
    if (fd < 0) return;
    struct stat status;
    fstat(fd, &status);           /* a regular file only */
    flock(fd, LOCK_EX | LOCK_NB); /* one run's block at a time */
    static char left[4096];       /* a record that a killed run left: none here */
    fgetxattr(fd, "user.qlx102-block", left, sizeof left);
    lseek(fd, 0, SEEK_END); /* the length at open */
    static const char record[] = "1 123456 1969 0123456789abcdef 0123456789abcdef";
    fsetxattr(fd, "user.qlx102-block", record, sizeof record - 1, 0);
    write_all(fd, b.bytes, b.used);
    fremovexattr(fd, "user.qlx102-block");
    close(fd);
}

int main(int argc, char** argv) {
    size_t text_count = 0;
    struct text* texts = argc > 1 ? load_texts(argv[1], &text_count) : NULL;
    const size_t calculations = texts != NULL ? text_count / texts_per_calculation : 0;
    static struct input in;
    /* The console checks of standard input and output. */
    (void)isatty(0);
    (void)isatty(1);
    for (size_t k = 0; k < COUNT(banner); ++k)
        out_line(banner[k]);
    out(crlf);
    for (size_t k = 0; k < COUNT(notes); ++k)
        out_line(notes[k]);
    out(crlf);
    take_line(&in); /* the help answer */
    for (size_t c = 0;; ++c) {
        out(crlf);
        out_line((struct text)T(" Dados:"));
        if (!take_line(&in) || c >= calculations) {
            /* The mix number 0 of an ended input is refused, and nothing follows. */
            out_line((struct text)T("  Numero de ordem invalido: informe 1, 2, 3, 4 ou 5."));
            if (!input_left(&in)) break;
            continue;
        }
        const struct text* t = texts + c * texts_per_calculation;
        take_line(&in); /* the volume */
        out_line((struct text)T(" Resultados:"));
        for (size_t k = 0; k < COUNT(labels); ++k) {
            out(labels[k]);
            out(t[2 + k]);
            out(crlf);
        }
        append_memo(t);
        out(crlf);
        take_line(&in); /* C to go on; anything else ends */
        if (c + 1 >= calculations) break;
    }
    out(crlf);
    return 0;
}
